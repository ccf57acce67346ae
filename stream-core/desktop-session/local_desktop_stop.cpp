// The end of a local desktop session: withdraw or stop it at the host and
// watch the lease until it shows how the session ended.
#include <exception>

#include "platform/secure_random.hpp"
#include "stream-core/desktop-session/local_desktop_session.hpp"

namespace zyl::core {

using platform::Json;
using namespace std::chrono_literals;

namespace {

constexpr auto kStopTime = 8s;
constexpr auto kSubmissionPoll = 15ms;
constexpr auto kStatusPoll = 250ms;

}  // namespace

ZYLLocalDesktopSession::End ZYLLocalDesktopSession::stop() noexcept {
  // Step 1, on every call: nothing more is delivered from here on.
  fence();
  if (incoming_) incoming_->close();

  // Steps 2 to 4.
  {
    std::lock_guard lock(mutex_);
    if (state_.terminal) return *state_.terminal;
    if (state_.ending) return End::unknown;
    state_.closing = true;
    state_.ending = true;
  }
  const Deadline deadline = platform::monotonicNow() + kStopTime;
  const auto past = [&deadline] { return platform::monotonicNow() >= *deadline; };
  // Every return below ends this stop; a lease's end is kept for good.
  const auto finish = [this](End end, bool final) {
    std::lock_guard lock(mutex_);
    if (final) state_.terminal = end;
    state_.ending = false;
    return end;
  };

  try {
    // Step 5: the session request, once in the exchange, decides what there is to end.
    while (submissionInFlight() && !past()) platform::sleepFor(kSubmissionPoll);

    // Steps 6 and 7.
    std::optional<ZYLLocalDesktopLease> lease;
    bool submitted = false;
    {
      std::lock_guard lock(mutex_);
      lease = state_.lease;
      submitted = state_.submitted;
    }
    if (!lease) {
      if (firstStream_) {
        try {
          cancelFirstStream(*firstStream_, {});
        } catch (const std::exception&) {
        }
      }
      return finish(submitted ? End::unknown : End::cancelled, false);
    }
    if (const auto end = lease->end()) return finish(*end, true);

    // Step 8: a request the host still holds is withdrawn.
    if (!lease->hasSession()) {
      Json document = desktopCommand("cancelSession");
      document["requestId"] = lease->requestID;
      try {
        accept(exchange(document, false, deadline, {}));
      } catch (const std::exception&) {
      }
    }

    // Step 9.
    bool sent = false;
    {
      std::lock_guard lock(mutex_);
      sent = state_.stopAction.has_value();
    }
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        lease = state_.lease;
      }
      if (!lease) return finish(End::unknown, false);
      if (const auto end = lease->end()) return finish(*end, true);
      if (past()) return finish(End::unknown, false);
      if (!lease->hasSession() || sent) {
        platform::sleepFor(kStatusPoll);
        try {
          queryStatus(deadline, {});
        } catch (const std::exception&) {
        }
        continue;
      }
      // Stored before it is sent: no later stop asks the host again.
      const std::string action = platform::randomHex32();
      {
        std::lock_guard lock(mutex_);
        state_.stopAction = action;
      }
      Json document = desktopCommand("stopSession");
      document["sessionId"] = lease->sessionID;
      document["authorizationGeneration"] = lease->generation;
      document["actionId"] = action;
      try {
        accept(exchange(document, false, deadline, {}));
      } catch (const std::exception&) {
      }
      sent = true;
    }
  } catch (...) {
    return finish(End::unknown, false);
  }
}

}  // namespace zyl::core
