/*
 * Sends an invitation to a host, then polls its status every 400 ms until a result, an error or
 * the 60 s deadline ends the dialogue. Each request goes through one Invitation object, which
 * stamps the same request id on all of them. When a status carries a proposal, raceDecision runs
 * the user's callback on a second thread against a timer, and the outcome is posted back before
 * polling goes on. Leaving by an exception after the first post begins sends a cancel; returning a
 * result doesn't.
 */
#include "stream-core/control/host_invitation.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "platform/secure_random.hpp"
#include "stream-core/control/control_client.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/control/impl/control_exchange.hpp"
#include "stream-core/control/impl/host_replies.hpp"

namespace zyl::core::ZYLControlClient {
namespace {

using namespace std::chrono_literals;
using platform::Json;

constexpr std::uint16_t kReceiverPort = 28000;
constexpr auto kAcceptanceWindow = 60s;
constexpr auto kPollInterval = 400ms;
// The timer re-reads the clock this often, so a test clock moved by hand is
// noticed and a clock that jumps over a sleep is followed.
constexpr auto kTimerSlice = 5ms;

bool inRange(std::int64_t value, std::int64_t lowest, std::int64_t highest) {
  return value >= lowest && value <= highest;
}

// Holds the host, the identity and the receiver texts by reference or view, so it must not outlive
// the arguments of the call that made it. The request id is drawn once at construction and put
// into every body, replacing any requestId already there.
class Invitation {
 public:
  Invitation(const ZYLDiscoveredHost& host, std::string_view receiverID, std::string_view receiverName,
             const ZYLDeviceIdentity& identity, std::shared_ptr<ZYLTrustStore> trustStore)
      : host_(host),
        receiverID_(receiverID),
        receiverName_(receiverName),
        identity_(identity),
        trustStore_(std::move(trustStore)),
        requestID_(platform::uuidV4Lower()) {}

  const std::string& requestID() const { return requestID_; }

  Json post(std::string_view path, Json body) {
    body["requestId"] = requestID_;
    // requestHostInvitation has refused port 65535, so the sum can't wrap to 0. The trust store
    // pointer is copied, not moved, because later posts need it again.
    const auto response = httpRequest(host_.address, static_cast<std::uint16_t>(host_.controlPort + 1), host_.id, "",
                                      receiverID_, receiverName_, "POST", path, body, identity_, trustStore_);
    // Decoded even for callers that ignore the result, so a reply that isn't valid JSON still
    // throws.
    return decodeJSON(response);
  }

  // Tells the host the invitation is given up; the host may be gone, so
  // nothing that happens here is reported.
  void cancel() noexcept {
    try {
      post("/v1/host-invite/cancel", Json::object());
    } catch (...) {
    }
  }

 private:
  const ZYLDiscoveredHost& host_;
  std::string_view receiverID_;
  std::string_view receiverName_;
  const ZYLDeviceIdentity& identity_;
  std::shared_ptr<ZYLTrustStore> trustStore_;
  std::string requestID_;
};

void waitBetweenPolls(const std::stop_token& stop) {
  // A false return is treated as a requested stop, and the exception takes the caller to its
  // cancel request.
  if (!platform::sleepFor(kPollInterval, stop)) throw CancellationError();
}

// The user's answer, or false once the answer time has passed on the boot
// clock or the call is stopped. The callback is stopped and joined before
// this returns, so its late answer goes nowhere. An exception from the
// callback, when it comes first, is thrown here.
bool raceDecision(const RecommendationDecider& decide, const ZYLHostInviteRecommendation& recommendation,
                  std::int64_t answerMilliseconds, const std::stop_token& stop) {
  // The decider thread uses these four by reference. They are declared before it so that they are
  // destroyed only after it has been joined, also when an exception unwinds this function.
  std::mutex mutex;
  std::condition_variable finished;
  std::optional<bool> answer;
  std::exception_ptr failure;

  const auto deadline = platform::bootNow() + std::chrono::milliseconds(answerMilliseconds);
  std::jthread decider([&](std::stop_token deciderStop) {
    std::optional<bool> result;
    std::exception_ptr error;
    try {
      result = decide(recommendation, deciderStop);
    } catch (...) {
      error = std::current_exception();
    }
    const std::lock_guard lock(mutex);
    // The first side to settle wins: once the timer has stored false, a late answer or exception
    // from the callback is dropped.
    if (!answer && !failure) {
      answer = result;
      failure = error;
    }
    finished.notify_all();
  });

  {
    // The enclosing block releases the lock before the join below. The decider needs this mutex to
    // finish, so joining while holding it would deadlock.
    std::unique_lock lock(mutex);
    while (!answer && !failure) {
      if (stop.stop_requested() || platform::bootNow() >= deadline) {
        answer = false;
        break;
      }
      // An answer wakes this early through finished; a wake without one just goes round the loop
      // and checks again.
      finished.wait_for(lock, kTimerSlice);
    }
  }
  decider.request_stop();
  // The join has no time limit, so a callback that ignores its stop token holds up this call
  // beyond the deadline.
  decider.join();
  // With the thread joined, no lock is needed. If there is no failure, either the callback or the
  // timer has set answer.
  if (failure) std::rethrow_exception(failure);
  return *answer;
}

}  // namespace

ZYLStartCastResult requestHostInvitation(const ZYLDiscoveredHost& host, std::string_view receiverID,
                                         std::string_view receiverName, std::int64_t width, std::int64_t height,
                                         std::int64_t framesPerSecond, const ZYLDeviceIdentity& identity,
                                         std::shared_ptr<ZYLTrustStore> trustStore,
                                         const RecommendationDecider& decideRecommendation, std::stop_token stop) {
  // The bounds are inclusive, so 320x240 at 1 frame per second passes. This check stands outside
  // the try block, so bad arguments send no cancel to a host that was never invited.
  if (host.mode != "invite" || host.controlPort == 65535 || !validDeviceID(receiverID) || !validName(receiverName) ||
      !inRange(width, 320, 7680) || !inRange(height, 240, 4320) || !inRange(framesPerSecond, 1, 240) ||
      !decideRecommendation) {
    throw ZYLControlError::invalidRequest();
  }

  Invitation invitation(host, receiverID, receiverName, identity, std::move(trustStore));
  try {
    Json answer;
    try {
      // validName keeps the name within 120 bytes, so it is sent whole.
      answer = invitation.post("/v1/host-invite", Json{{"receiverId", std::string(receiverID)},
                                                       {"receiverName", std::string(receiverName)},
                                                       {"receiverPort", kReceiverPort},
                                                       {"sessionWidth", width},
                                                       {"sessionHeight", height},
                                                       {"sessionFps", framesPerSecond}});
    } catch (const ZYLControlError& error) {
      // Returning here bypasses the outer handler, so a busy host gets no cancel; other errors are
      // rethrown to it and do cause one.
      if (error.kind() == ZYLControlError::Case::busy) return ZYLStartCastResult::busy(error.text());
      throw;
    }
    if (auto ended = invitationAnswer(answer)) return *ended;

    // One window covers everything that follows, the user's decision included: 25 s spent on a
    // proposal leaves at most 35 s. It is tested once per round and doesn't interrupt a request
    // already under way.
    const auto deadline = platform::bootNow() + kAcceptanceWindow;
    for (;;) {
      if (platform::bootNow() >= deadline) {
        return ZYLStartCastResult::unavailable("The Android Host invitation timed out.");
      }
      if (stop.stop_requested()) throw CancellationError();
      const auto step = invitationStep(invitation.post("/v1/host-invite/status", Json::object()), invitation.requestID());
      if (const auto* result = std::get_if<ZYLStartCastResult>(&step)) return *result;
      if (const auto* proposal = std::get_if<InvitationRecommendation>(&step)) {
        const bool accept =
            raceDecision(decideRecommendation, proposal->recommendation, proposal->answerMilliseconds, stop);
        // A refusal is also sent to the host before the call ends. After an acceptance polling
        // goes on, since the final result comes from a later status.
        invitation.post("/v1/host-invite/decision", Json{{"accept", accept}});
        if (!accept) return ZYLStartCastResult::cancelled();
      }
      waitBetweenPolls(stop);
    }
  } catch (...) {
    // Being noexcept, cancel can't replace the error that is rethrown next.
    invitation.cancel();
    throw;
  }
}

}  // namespace zyl::core::ZYLControlClient
