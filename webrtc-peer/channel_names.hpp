#pragma once
// How data channels are named and set up: the label "zyl2:<kind>:<stream id>",
// the protocol each kind speaks, and the kinds with their own rules. Pure
// functions; any thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace zyl::internet::webrtc {

// The largest message on any channel, and the largest input packet.
inline constexpr std::uint32_t kLargestMessage = 65'536;
inline constexpr std::uint32_t kLargestInputPacket = 1'200;

// 32 lower-case hex digits.
bool valid_stream_id(std::string_view id);

// "input", "input-ordered" and "media-control".
bool input_channel(std::string_view kind);

// "input" and "input-ordered": their messages are input packets.
bool input_packet_channel(std::string_view kind);

// Kinds of which one channel at most is open at a time.
bool one_per_session(std::string_view kind);

// "zyl-stream-input-v2" for the input-packet kinds; otherwise
// "zyl-stream-local-v1" on a local connection and "zyl-stream-v2" on the internet.
std::string channel_protocol(bool local, std::string_view kind);

std::string channel_label(std::string_view kind, std::string_view stream_id);

// The text between the first and the second ':' after "zyl2:"; empty for a
// label of another form.
std::string channel_kind(std::string_view label);

// Everything after the second ':'; empty for a label of another form.
std::string channel_stream_id(std::string_view label);

}  // namespace zyl::internet::webrtc
