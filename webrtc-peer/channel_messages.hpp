#pragma once
// What one data-channel message must look like before it reaches the
// application: the metadata document both ends exchange first, the size of
// "bootstrap" messages and the form of input packets. Pure functions; any
// thread. Linked into libzyl_webrtc, its tests and the fuzz targets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::internet::webrtc {

inline constexpr std::size_t kLargestMetadata = 2'048;
inline constexpr std::size_t kLargestBootstrapMessage = 512;
inline constexpr std::size_t kSmallestInputPacket = 32;

// The document this side sends first on a channel: version 3, kind, id, the
// transport epoch and the connection's own members, "from" this side "to"
// the other. Values keep their JSON types; a member missing from the
// configuration is the JSON library's error.
platform::Json stream_metadata(const platform::Json& config, std::string_view kind, std::string_view stream_id,
                               bool is_host);

// The document the other end must send: ours with "from" and "to" exchanged.
platform::Json expected_metadata(platform::Json own);

enum class MetadataVerdict { kMatch, kMismatch, kIgnored };

// The first message of a channel against `expected`: at most 2,048 bytes of
// JSON equal to it, numbers compared by value. On an input-packet channel a
// message that does not start with '{' is ignored (an input packet that
// overtook the metadata on the unordered channel).
MetadataVerdict accept_metadata(const platform::Json& expected, std::string_view message, bool input_packets);

// A message received on "bootstrap", read up to what the binding needs: at
// most 512 bytes ("RTC_BOOTSTRAP_LIMIT") of JSON (the reader's errors) with
// a string "op" (the JSON library's error). "bound" holds exactly "op" and
// "binding_digest", 64 lower-case hex digits ("RTC_SCHEMA").
platform::Json bootstrap_request(std::string_view message);

// An input packet of 32..1,200 bytes whose byte 4 is the tag its channel
// carries toward this side: 5 on "input-ordered"; on "input" 3 toward the
// host, 4 toward the player.
bool valid_input_packet(std::string_view kind, const std::uint8_t* bytes, std::size_t length, bool at_host);

}  // namespace zyl::internet::webrtc
