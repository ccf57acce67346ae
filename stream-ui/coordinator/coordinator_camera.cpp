// Camera invitations and their approved recipients: a host's invitation is
// shown until the user refuses it, the host withdraws it or its time runs
// out; the recipients the user approved before are kept in the defaults.
#include <algorithm>

#include "platform/clock.hpp"
#include "stream-ui/coordinator/mobile_coordinator.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

namespace task = platform::task;
using platform::Json;

namespace {

std::string disconnectedText() { return ZYLCopy::text("Disconnected", "Terputus"); }

}  // namespace

// Capture is not built: approval stays open and an approved invitation
// simply runs out at the service.
void ZYLMobileCoordinator::approveCameraInvitation(bool) {}

void ZYLMobileCoordinator::rejectCameraInvitation() {
  const auto shown = current()->cameraInvitation;
  if (!shown) return;
  if (cameraInvitationExpiryTask_) cameraInvitationExpiryTask_->cancel();
  cameraInvitationExpiryTask_.reset();
  // Only the service's short lock, never held across I/O.
  if (receiverService_) receiverService_->resolveCameraInvitation(shown->token, false);
  setPresentation(&ZYLDashboardPresentation::cameraInvitation, std::nullopt);
  setPresentation(&ZYLDashboardPresentation::cameraStatus,
                  ZYLCopy::text("Camera request denied", "Permintaan kamera ditolak"));
}

void ZYLMobileCoordinator::stopCameraSharing() {
  setPresentation(&ZYLDashboardPresentation::cameraStatus, disconnectedText());
}

void ZYLMobileCoordinator::revokeCameraDevice(const ZYLTrustedDevicePresentation& device) {
  auto recipients = current()->cameraTrustedDevices;
  std::erase_if(recipients, [&](const ZYLTrustedDevicePresentation& row) { return row.id() == device.id(); });
  setPresentation(&ZYLDashboardPresentation::cameraTrustedDevices, std::move(recipients));
  persistCameraRecipients();
  auto disconnected = disconnectedText();
  if (current()->cameraStatus != disconnected)
    setPresentation(&ZYLDashboardPresentation::cameraStatus, std::move(disconnected));
}

void ZYLMobileCoordinator::persistCameraRecipients() {
  // An object even when empty: an empty list is stored, not forgotten.
  Json recipients = Json::object();
  const auto now = current();
  for (const auto& row : now->cameraTrustedDevices) recipients[row.id()] = row.name();
  storeDefault(kCameraRecipientsKey, std::move(recipients));
}

void ZYLMobileCoordinator::cameraInvitationArrived(core::ZYLCameraInvitation invitation) {
  if (cameraInvitationExpiryTask_) cameraInvitationExpiryTask_->cancel();
  setPresentation(&ZYLDashboardPresentation::cameraInvitation, invitation);
  const auto now = current();
  const auto& recipients = now->cameraTrustedDevices;
  const bool known = std::any_of(recipients.begin(), recipients.end(), [&](const ZYLTrustedDevicePresentation& row) {
    return row.id() == invitation.fingerprint;
  });
  if (known) return;
  setPresentation(&ZYLDashboardPresentation::cameraStatus,
                  ZYLCopy::text("Waiting for approval", "Menunggu persetujuan"));
  cameraInvitationExpiryTask_ = cameraExpiryTask(weak_from_this(), std::move(invitation));
}

void ZYLMobileCoordinator::cameraInvitationWithdrawn(core::ZYLCameraInvitation invitation) {
  if (const auto now = current(); now->cameraInvitation && now->cameraInvitation->token == invitation.token)
    setPresentation(&ZYLDashboardPresentation::cameraInvitation, std::nullopt);
  if (cameraInvitationExpiryTask_) cameraInvitationExpiryTask_->cancel();
  cameraInvitationExpiryTask_.reset();
  setPresentation(&ZYLDashboardPresentation::cameraStatus, disconnectedText());
}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::cameraExpiryTask(Weak weak, core::ZYLCameraInvitation invitation) {
  // The service decides expiry on the same monotonic clock.
  const auto left = invitation.expiresAt - platform::monotonicNow();
  try {
    co_await task::sleepFor(std::max(left, platform::Nanoseconds::zero()));
  } catch (const platform::CancellationError&) {
    // Woken early: the checks below decide.
  }
  if (co_await task::stopRequested()) co_return;
  std::shared_ptr<core::ZYLReceiverService> service;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    const auto now = self->current();
    if (!now->cameraInvitation || now->cameraInvitation->token != invitation.token) co_return;
    service = self->receiverService_;
  }
  if (service) {
    auto refuse = [service, token = invitation.token] { service->resolveCameraInvitation(token, false); };
    try {
      co_await task::offMain(refuse);
    } catch (const platform::CancellationError&) {
      co_return;  // replaced, refused or withdrawn meanwhile
    }
  }
  const auto self = weak.lock();
  if (!self) co_return;
  const auto now = self->current();
  if (!now->cameraInvitation || now->cameraInvitation->token != invitation.token) co_return;
  self->setPresentation(&ZYLDashboardPresentation::cameraInvitation, std::nullopt);
  self->setPresentation(&ZYLDashboardPresentation::cameraStatus,
                        ZYLCopy::text("Camera request expired", "Permintaan kamera kedaluwarsa"));
}

}  // namespace zyl::ui
