#pragma once
// The parity self-test behind "--self-test-parity": five fixed checks that
// the host reads the extended performance feedback and the local-cursor
// capability flag, and that the television capability check accepts a
// 1080p120 profile and refuses a 1080p144 one. No network, no device.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-host/profile/capability.hpp"
#include "stream-host/profile/feedback_records.hpp"

namespace zyl::host {

struct ParityDiagnostics {
  ParityDiagnostics() = delete;

  // The readers the checks exercise; tests break one.
  struct Readers {
    std::function<std::optional<ZYLPerformanceFeedback>(core::ByteView)> performance = ZYLPerformanceFeedback::parse;
    std::function<ZYLCapability(core::ByteView)> capability = ZYLCapability::parse;
  };

  // "extendedFeedback", "localCursor", "deterministicImpairment",
  // "profile120Accepted", "profile144Rejected".
  static std::map<std::string, bool> run(const Readers& readers);
  static std::map<std::string, bool> run() { return run(Readers{}); }

  // The mode: the result as pretty JSON with sorted keys and a line feed
  // ("{}" when it cannot be written), and the exit status, 1 when any
  // check failed.
  static int report(const std::map<std::string, bool>& result, std::string& out);
};

}  // namespace zyl::host
