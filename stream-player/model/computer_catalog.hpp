#pragma once
// The stateless operations on the player's list of computers: its saved
// JSON form, folding a discovery scan into it, and checking a typed address.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stream-core/discovery/discovery_datagrams.hpp"
#include "stream-player/records/player_computer.hpp"

namespace zyl::player::ComputerCatalog {

// A JSON array of the entries but `review` ones; "online" and "hostState"
// are not written, absent optional ids are left out. None when encoding
// fails (text that is not UTF-8).
std::optional<std::string> encode(const std::vector<PlayerComputer>& computers);
// All or nothing: absent data, data that is no JSON array, or any element
// with a missing or mistyped member, an unknown origin or a port outside
// 0..65535 give an empty list. Entries come back offline with host state
// "offline"; `review` entries are dropped.
std::vector<PlayerComputer> decode(const std::optional<std::string>& data);
// The list with the scan's hosts folded in: every kept entry offline first,
// then each usable host ("push" mode, a known operating system word, an id
// of 1..160 bytes) updates the discovery entry it advertised or a new one.
std::vector<PlayerComputer> merge(const std::vector<core::ZYLDiscoveredHost>& hosts,
                                  std::vector<PlayerComputer> computers);
// A dotted IPv4 address (leading zeros allowed) or a host name of labels
// of ASCII letters, digits and inner hyphens; at most 253 bytes.
bool validAddress(std::string_view address);

// A name from the network as shown: its first 120 user-perceived
// characters, each control or bidirectional control character a space.
std::string shownName(std::string_view name);

}  // namespace zyl::player::ComputerCatalog
