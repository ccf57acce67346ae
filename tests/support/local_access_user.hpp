#pragma once
// The user of a test peer's local access handler, as the test plays it:
// each request is reported once it waits ("request"), and "decide" answers
// the oldest undecided one ("decided").
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "stream-host/secure-control/local_access.hpp"
#include "tests/support/peer_io.hpp"

namespace zyl::test {

class LocalAccessUser {
 public:
  // Reports the requests that began to wait since the last look.
  void watch(host::ZYLLocalAccess& access) {
    for (const auto& entry : access.pending()) {
      if (entry.state != host::ZYLLocalPending::State::pending || !seen_.insert(entry.requestId()).second) continue;
      undecided_.push_back(entry.requestId());
      emitEvent({{"event", "request"},
                 {"requestId", entry.requestId()},
                 {"command", entry.command()},
                 {"nonce", entry.envelope.value("nonce", "")},
                 {"initiatorId", entry.envelope.value("initiatorId", "")},
                 {"inputs", entry.inputs}});
    }
  }

  // Answers the oldest undecided request with `inputs`, or the inputs it
  // asked for; throws when none waits.
  void decide(const std::shared_ptr<host::ZYLLocalAccess>& access, bool accept, std::optional<int> inputs) {
    if (access) watch(*access);
    if (!access || undecided_.empty()) throw std::runtime_error("no request waits");
    const std::string id = undecided_.front();
    undecided_.pop_front();
    int granted = inputs.value_or(0);
    if (!inputs) {
      for (const auto& entry : access->pending())
        if (entry.requestId() == id) granted = entry.inputs;
    }
    access->decide(id, accept, granted);
    emitEvent({{"event", "decided"}, {"requestId", id}, {"accept", accept}, {"inputs", granted}});
  }

 private:
  std::set<std::string> seen_;
  std::deque<std::string> undecided_;
};

}  // namespace zyl::test
