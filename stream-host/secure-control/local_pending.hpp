#pragma once
// One entry of the local access handler's request table: a request kept for
// the user's decision or for the peer's follow-up, or a cancellation mark
// that arrived before its first-stream request. A plain value; the handler
// owns the table and guards it with its lock.
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::host {

struct ZYLLocalPending {
  // "declined", "cancelled", "expired" and "revoked" are final: the entry
  // then only waits for its removal, 240 s after it arrived.
  enum class State { pending, accepted, declined, cancelled, expired, committed, revoked };
  // The state's word in replies.
  static std::string_view word(State state);

  platform::Json envelope;  // the canonical request envelope
  std::string key;          // the requesting peer's key fingerprint
  std::string address;      // the peer's address when the request arrived
  std::string epoch;        // the store's epoch when the request arrived
  // Pending: the initiator's device binding at arrival. Accepted: the
  // revision of the trust record the acceptance rests on. Marks: "".
  std::string binding;
  double deadline = 0;  // arrival + 120 s, on the handler's clock
  State state = State::pending;
  int inputs = 0;          // selected at arrival, granted at acceptance
  // What a host's user may grant, within what the host can inject at the
  // decision: asked and permitted, not cut to the offer at arrival (a
  // request that came while the session was locked). Elsewhere `inputs`.
  int grantable = 0;
  bool created = false;    // the acceptance created a new trust record
  bool delivered = false;  // the committed stream was handed to the player's session
  std::optional<std::string> sourceGeneration;  // a host's desktop source at a first stream's arrival

  // Read from the envelope.
  std::string command() const;
  std::string requestId() const;
  bool firstStream() const;  // "requestFirstStream"
  bool streaming() const;    // "requestFirstStream" or "requestStream"
  bool mark() const;         // a cancellation mark ("cancelFirstStream")
};

}  // namespace zyl::host
