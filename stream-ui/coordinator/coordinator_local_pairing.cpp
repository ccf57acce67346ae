// Pairing by local approval: this device asking another one, and requests
// of other devices shown, answered or dropped.
#include <chrono>
#include <exception>
#include <stop_token>
#include <string>
#include <utility>

#include "stream-core/local/local_pairing_requester.hpp"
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

void ZYLMobileCoordinator::startLocalPairing(ZYLPendingPairing pending) {
  if (pairingTask_) pairingTask_->cancel();
  setDeviceState(pending.target.id, ZYLDeviceState::connecting);
  setPresentation(&ZYLDashboardPresentation::connectionNotice,
                  ZYLConnectionNotice(pending.id, ZYLConnectionNoticeKind::connecting,
                                      ZYLCopy::text("Pairing with", "Memasangkan dengan") + " " + pending.target.name,
                                      ZYLCopy::text("Waiting for approval.", "Menunggu persetujuan.")));
  const auto role = role_ == ZYLUIRole::host ? core::ZYLLocalRole::host : core::ZYLLocalRole::player;
  pairingTask_ = localPairingRun(weak_from_this(), identityResult(), std::move(pending), trustStore_, localDeviceID_,
                                 current()->deviceName, role);
}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::localPairingRun(Weak weak, Task<Identity> identityTask,
                                                                   ZYLPendingPairing pending,
                                                                   std::shared_ptr<core::ZYLTrustStore> store,
                                                                   std::string localDeviceID, std::string deviceName,
                                                                   core::ZYLLocalRole role) {
  if (weak.expired()) co_return;
  const auto stopping = std::make_shared<std::stop_source>();
  std::exception_ptr failure;
  try {
    const Identity identity = co_await identityTask;
    // Waits for the other side's user, up to its own limit: off the main queue.
    auto pair = [identity, store, pending, localDeviceID, deviceName, role, token = stopping->get_token()] {
      const auto& target = pending.target;
      (void)core::ZYLLocalPairing::pair(target.address, target.pairingPort, target.id, target.name, target.platform,
                                        localDeviceID, deviceName, role, *identity, store, token);
    };
    try {
      co_await task::offMain(pair);
    } catch (...) {
      stopping->request_stop();
      throw;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  const bool cancelled = co_await task::stopRequested();
  const auto self = weak.lock();
  if (!self || self->pendingPairing_ != pending) co_return;
  if (!cancelled) {
    bool stopped = false;
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const platform::CancellationError&) {
      stopped = true;
    } catch (...) {
    }
    if (!failure) {
      self->setPresentation(&ZYLDashboardPresentation::selectedDeviceID, pending.target.id);
      self->refreshTrustedDevices();
    } else if (!stopped) {
      self->showFailure(ZYLCopy::text("Pairing failed", "Pairing gagal"), controlMessage(failure));
    }
  }
  // Last, whatever happened; a failure notice has an id of its own and stays.
  self->pendingPairing_.reset();
  self->pairingTask_.reset();
  self->setPresentation(&ZYLDashboardPresentation::pairingBusy, false);
  self->setDeviceState(pending.target.id, ZYLDeviceState::online);
  if (const auto now = self->current(); now->connectionNotice && now->connectionNotice->id() == pending.id)
    self->setPresentation(&ZYLDashboardPresentation::connectionNotice, std::nullopt);
}

}  // namespace zyl::ui
