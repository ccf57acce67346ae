#pragma once
// Which local IPv4 address the system would use toward a peer on the local
// network. Pure apart from one short-lived socket; any thread.
#include <optional>
#include <string>
#include <string_view>

namespace zyl::host {

// The dotted local address the routing table picks for `peer` (a dotted
// IPv4 address): a UDP socket is connected to the peer's local access
// discovery port, which sends nothing, and asked for its own end. None when
// `peer` is not dotted IPv4 (a host name, an IPv6 address) or any socket
// step fails, which also means there is no route.
std::optional<std::string> localIPv4Address(std::string_view toward);

}  // namespace zyl::host
