#pragma once
// The player's side of the HTTP exchange on its own listener: exactly one
// request (line, header fields, optional body) under one 16,384-byte budget
// and 10 s per read, and exactly one JSON reply. One request per
// connection; the caller closes it after the reply.
//
// Stateless; blocking reads and sends, so callers run it off the main
// queue. Protocol faults are DesktopWire::Failure::invalid; the
// connection's own errors (time-out, end of stream, line too long) pass
// through unchanged.
#include <chrono>
#include <cstddef>
#include <string>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "platform/keychain.hpp"
#include "stream-core/device-services/http_connection.hpp"

namespace zyl::player::DesktopHTTP {

// Request line, header lines (each with its line feed) and body together.
inline constexpr std::size_t kBudget = 16'384;
inline constexpr std::size_t kFieldLimit = 32;
inline constexpr std::chrono::seconds kReadTime{10};

struct Request {
  std::string method;  // as received, case kept
  std::string path;    // as received: no decoding, no query splitting
  platform::Bytes body;
  // When the listener began to serve the connection (monotonic clock).
  platform::Nanoseconds accepted{};
};

// `first`: the request line the caller already read with the line reader
// (at most kBudget bytes, within kReadTime). Nothing after the body is read.
Request read(core::ZYLHTTPConnection& connection, platform::ByteView first);

// Sends the head and the sorted-key JSON body (at most kBudget bytes) in
// one buffer; "OK" for 200, "Conflict" for every other status.
void reply(core::ZYLHTTPConnection& connection, int status, const platform::Json& body);

// The head and body reply() sends.
std::string replyBytes(int status, const platform::Json& body);

}  // namespace zyl::player::DesktopHTTP
