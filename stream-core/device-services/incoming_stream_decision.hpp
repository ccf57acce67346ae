#pragma once
// The owner's answer to a host's request to stream to this receiver:
// another host is streaming (its name), refused (an error code the host
// gets back), or accepted. A plain value; may cross threads.
#include <string>
#include <utility>

namespace zyl::core {

class ZYLIncomingStreamDecision {
 public:
  enum class Case { busy, rejected, accepted };

  static ZYLIncomingStreamDecision busy(std::string activeHost) {
    return ZYLIncomingStreamDecision(Case::busy, std::move(activeHost));
  }
  static ZYLIncomingStreamDecision rejected(std::string reason) {
    return ZYLIncomingStreamDecision(Case::rejected, std::move(reason));
  }
  static ZYLIncomingStreamDecision accepted() { return ZYLIncomingStreamDecision(Case::accepted, {}); }

  Case kind() const { return kind_; }
  // The streaming host's name for busy; empty otherwise.
  const std::string& activeHost() const { return kind_ == Case::busy ? payload_ : empty(); }
  // The error code for rejected; empty otherwise.
  const std::string& reason() const { return kind_ == Case::rejected ? payload_ : empty(); }

  // Case and payload.
  friend bool operator==(const ZYLIncomingStreamDecision&, const ZYLIncomingStreamDecision&) = default;

 private:
  ZYLIncomingStreamDecision(Case kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}
  static const std::string& empty() {
    static const std::string none;
    return none;
  }

  Case kind_;
  std::string payload_;  // the active host or the reason
};

}  // namespace zyl::core
