#pragma once
// The local pairing vocabulary as a receiver reads and answers it: the
// check every request line passes before it is processed (size, common
// members, which receiver takes which command, the exact member set), and
// the reply line. Stateless; every function may run on any thread.
//
// Failures: ZYLControlError invalidRequest for a request that breaks a rule
// (nesting deeper than the JSON reader takes included), unless a reader
// fails otherwise (the object reader's invalidResponse and JSON syntax
// errors are passed on); responseTooLarge for a reply that would not
// fit on one line.
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "stream-core/protocol/local_trust_record.hpp"

namespace zyl::core::ZYLLocalPairingMessages {

// Who is checking: the receiver's own id, key and role, and the switches
// that decide whether it takes first-stream and stream commands.
struct ReceiverProfile {
  std::string_view id;
  std::string_view key;
  ZYLLocalRole role;
  bool acceptsAndroidPlayer = false;  // a host-role receiver takes first-stream requests
  bool launches = false;              // a player-role receiver with a launch handler
};

// A request that passed the common checks; the command's own members are
// read later, by whoever processes it.
struct Request {
  std::string command;
  std::string requestId;
  std::string nonce;
  std::string initiatorId;
  platform::Json object;
};

// The request line (without its line feed, under 16384 bytes).
Request check(std::string_view line, const ReceiverProfile& receiver);

// "requestFirstStream" and "requestStream".
bool isStreamRequest(std::string_view command);

// The reply to `request` from `receiver` on a connection where the
// requester presented `initiatorKey`: the eleven fixed members, "record"
// and "inputDevices" when given, sorted, with a line feed.
std::string reply(const Request& request, std::string_view initiatorKey, const ReceiverProfile& receiver,
                  std::string_view state, const std::optional<ZYLLocalTrustRecord>& record = std::nullopt,
                  const std::optional<ZYLLocalInputDevices>& inputDevices = std::nullopt);

}  // namespace zyl::core::ZYLLocalPairingMessages
