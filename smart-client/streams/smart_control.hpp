#pragma once
// One control request and its reply over a pinned TLS channel: each is one
// JSON object written with sorted keys and ended by a line feed, and nothing
// may follow the line feed in what the reader has received. The player
// sends a request on a fresh channel and reads the reply, after which the
// channel is closed; the host reads the request with line() and answers
// with the channel's send. Stateless; the calls block their caller while
// the channel's queue does the TLS work.
//
// Failures: ZYLSmartError "control_limit" and "control_framing" (status 0,
// authentication false); DesktopWire::Failure::invalid for a document over
// its size; the channel's errors and those of DesktopWire::object, passed
// on unchanged.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "smart-client/streams/smart_tls_channel.hpp"

namespace zyl::smart::ZYLSmartControl {

using Json = platform::Json;

// The largest request written, and the largest reply read, before the line feed.
inline constexpr std::size_t kLargestRequest = 16'384;
inline constexpr std::size_t kLargestReply = 65'536;
// The range of line()'s maximum, and the most one of its reads asks for.
inline constexpr std::int64_t kLargestLine = 2'097'152;
inline constexpr std::int64_t kLargestRead = 4'096;
inline constexpr std::chrono::seconds kLineDeadline{10};
inline constexpr std::chrono::seconds kReadDeadline{6};

// One received line of at most `maximum` bytes before its line feed, as a
// JSON object. "control_limit" for a maximum outside 1..kLargestLine, more
// than `maximum` bytes without a line feed, or a read due once 10 s have
// passed; "control_framing" for any byte after the line feed. Each read
// waits up to 6 s ("tls_timeout").
Json line(ZYLSmartTLSChannel& channel, std::int64_t maximum);

// Starts the fresh `channel`, sends `request` and returns the reply. The
// channel is closed when this returns or throws.
Json request(const Json& request, ZYLSmartTLSChannel& channel);

// request() on JSON bytes: the request is at most kLargestRequest bytes, the
// reply as written with sorted keys at most kLargestReply.
std::string requestJSON(std::string_view request, ZYLSmartTLSChannel& channel);

}  // namespace zyl::smart::ZYLSmartControl
