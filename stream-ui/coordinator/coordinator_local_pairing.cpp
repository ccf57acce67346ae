// Pairing by local approval: requests of other devices shown, answered or
// dropped. This device's own local pairing request follows with the local
// pairing requester.
#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include "stream-ui/coordinator/mobile_coordinator.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {
namespace {

namespace task = platform::task;
using namespace std::chrono_literals;

constexpr auto kReviewShown = 120s;

}  // namespace

void ZYLMobileCoordinator::offerLocalPairing(core::ZYLLocalPairingReview review, ZYLUIRole role) {
  // A request that cannot be shown now is refused, never queued.
  if (role != role_ || pendingLocalReview_ || current()->connectionNotice) {
    refuseReview(std::move(review));
    return;
  }
  std::string message = review.name;
  if (review.sourceName) message += "\n\n" + *review.sourceName;
  message += "\n\nSHA-256: " + review.fingerprint;
  const std::string title = review.streaming ? ZYLCopy::text("Streaming request", "Permintaan streaming")
                                             : ZYLCopy::text("Pairing request", "Permintaan pairing");
  const std::string id = review.id;
  pendingLocalReview_ = std::move(review);
  setPresentation(&ZYLDashboardPresentation::connectionNotice,
                  ZYLConnectionNotice(id, ZYLConnectionNoticeKind::pairingApproval, title, std::move(message)));
  reviewTimer(weak_from_this(), id);
}

// Held by nobody and never cancelled; the id test of dismissLocalPairing
// makes a late one harmless. It sends the other device no answer.
ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::reviewTimer(Weak weak, std::string id) {
  try {
    co_await task::sleepFor(std::chrono::duration_cast<platform::Nanoseconds>(kReviewShown));
  } catch (const std::exception&) {
  }
  if (const auto self = weak.lock()) self->dismissLocalPairing(id);
}

void ZYLMobileCoordinator::dismissLocalPairing(const std::string& requestID) {
  if (!pendingLocalReview_ || pendingLocalReview_->id != requestID) return;
  pendingLocalReview_.reset();
  if (const auto now = current(); now->connectionNotice && now->connectionNotice->id() == requestID)
    setPresentation(&ZYLDashboardPresentation::connectionNotice, std::nullopt);
}

void ZYLMobileCoordinator::decideLocalPairing(const ZYLConnectionNotice& notice, bool accepted) {
  if (!pendingLocalReview_ || pendingLocalReview_->id != notice.id()) return;
  auto review = *pendingLocalReview_;
  dismissLocalPairing(review.id);
  answerTask(weak_from_this(), std::move(review), accepted);
}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::answerTask(Weak weak, core::ZYLLocalPairingReview review,
                                                              bool accepted) {
  // The answer's future may wait on the receiver: off the main queue.
  auto answer = [decide = review.decide, accepted] { decide(accepted).get(); };
  std::exception_ptr failure;
  try {
    co_await task::offMain(answer);
  } catch (...) {
    failure = std::current_exception();
  }
  const auto self = weak.lock();
  if (!self) co_return;
  if (!failure) {
    self->refreshTrustedDevices();
    co_return;
  }
  self->showFailure(review.streaming ? ZYLCopy::text("Streaming request failed", "Permintaan streaming gagal")
                                     : ZYLCopy::text("Pairing failed", "Pairing gagal"),
                    controlMessage(failure));
}

void ZYLMobileCoordinator::startLocalPairing(ZYLPendingPairing) {}

}  // namespace zyl::ui
