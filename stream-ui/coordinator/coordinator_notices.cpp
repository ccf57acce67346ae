// What accepting and rejecting the connection notice does, by its kind.
#include <exception>
#include <utility>

#include "stream-ui/coordinator/mobile_coordinator.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {
namespace {

namespace task = platform::task;
using Kind = ZYLConnectionNoticeKind;

}  // namespace

// Carries out the user's answer to the connection notice, choosing the action by the notice's
// kind. Accepting a changed identity starts a coroutine that stores the new trust off the main
// queue and then resumes the pairing held in pendingPairing_, so that record has to outlive the
// question. Rejecting clears the notice first and then undoes the work behind it, except for a
// local pairing approval, which is handed on with the notice still in place.
void ZYLMobileCoordinator::acceptConnectionNotice(const ZYLConnectionNotice& notice) {
  switch (notice.kind()) {
    case Kind::resolutionAdjusted:
      // Cleared before the decision is resolved, so a notice raised by the work that resumes is
      // not wiped here.
      setPresentation(&ZYLDashboardPresentation::connectionNotice, std::nullopt);
      resolveResolutionDecision(true);
      return;
    case Kind::identityChanged:
      // Both records are needed: one says what to trust, the other which pairing to resume. After
      // a cancelled pairing both are empty and accepting does nothing.
      if (!pendingIdentityChange_ || !pendingPairing_) return;
      trustChangeTask(weak_from_this(), trustStore_, *pendingPairing_, *pendingIdentityChange_);
      return;
    case Kind::pairingApproval:
      decideLocalPairing(notice, true);
      return;
    case Kind::connecting:
    case Kind::failed:
    case Kind::latency:
      return;
  }
}

// Takes its arguments by value, since the members they come from may be reset while the trust
// write is awaited.
ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::trustChangeTask(Weak weak, std::shared_ptr<core::ZYLTrustStore> store,
                                                                   ZYLPendingPairing pending,
                                                                   core::ZYLIdentityChange change) {
  auto trust = [store, change, name = pending.target.name] { store->trust(change, name); };
  std::exception_ptr failure;
  try {
    co_await task::offMain(trust);
  } catch (...) {
    // Kept until after the check below, so the failure of an abandoned change stays silent.
    failure = std::current_exception();
  }
  const auto self = weak.lock();
  // Only while the user still looks at this very change of this pairing.
  if (!self || self->pendingPairing_ != pending || self->pendingIdentityChange_ != change) co_return;
  if (failure) {
    self->showFailure(ZYLCopy::text("Trust failed", "Kepercayaan gagal"),
                      ZYLCopy::text("The device identity changed again. Refresh the device list and retry.",
                                    "Identitas perangkat berubah lagi. Cari ulang daftar perangkat lalu coba kembali."));
    co_return;
  }
  // pendingPairing_ stays set on purpose: pairingRun compares it with its own copy at the end and
  // would drop the result if it were gone.
  self->pendingIdentityChange_.reset();
  self->setPresentation(&ZYLDashboardPresentation::connectionNotice, std::nullopt);
  self->refreshTrustedDevices();
  self->startPairing(std::move(pending));
}

void ZYLMobileCoordinator::rejectConnectionNotice(const ZYLConnectionNotice& notice) {
  if (notice.kind() == Kind::pairingApproval) {
    decideLocalPairing(notice, false);
    return;
  }
  setPresentation(&ZYLDashboardPresentation::connectionNotice, std::nullopt);
  switch (notice.kind()) {
    case Kind::resolutionAdjusted:
      resolveResolutionDecision(false);
      return;
    case Kind::identityChanged: {
      std::optional<std::string> target;
      // The id is copied out first because the record is reset before the device's state is put
      // back.
      if (pendingPairing_) target = pendingPairing_->target.id;
      pendingIdentityChange_.reset();
      pendingPairing_.reset();
      setPresentation(&ZYLDashboardPresentation::pairingBusy, false);
      setPresentation(&ZYLDashboardPresentation::pairingCodeDeviceID, std::nullopt);
      setPresentation(&ZYLDashboardPresentation::pairingErrorMessage, std::nullopt);
      if (target) setDeviceState(*target, ZYLDeviceState::online);
      return;
    }
    case Kind::connecting:
      // A connecting notice can stand for three kinds of work; the first that matches is stopped,
      // and a host launch is what remains.
      if (pendingPairing_ && pendingPairing_->target.local) {
        cancelPairing();
      } else if (localDesktopAttempt_) {
        stopLocalDesktop();
      } else {
        resolveResolutionDecision(false);
        if (launchTask_) {
          launchTask_->cancel();
          launchTask_.reset();
        }
        if (const auto selected = current()->selectedDeviceID) setDeviceState(*selected, ZYLDeviceState::online);
      }
      return;
    // The approval kind has returned above; the other two need no more than the cleared notice.
    case Kind::pairingApproval:
    case Kind::failed:
    case Kind::latency:
      return;
  }
}

}  // namespace zyl::ui
