// Camera invitations and their approved recipients. Bodies follow with the
// camera work.
#include "stream-ui/coordinator/mobile_coordinator.hpp"

namespace zyl::ui {

void ZYLMobileCoordinator::approveCameraInvitation(bool) {}

void ZYLMobileCoordinator::rejectCameraInvitation() {}

void ZYLMobileCoordinator::stopCameraSharing() {}

void ZYLMobileCoordinator::revokeCameraDevice(const ZYLTrustedDevicePresentation&) {}

void ZYLMobileCoordinator::persistCameraRecipients() {}

void ZYLMobileCoordinator::cameraInvitationArrived(core::ZYLCameraInvitation) {}

void ZYLMobileCoordinator::cameraInvitationWithdrawn(core::ZYLCameraInvitation) {}

}  // namespace zyl::ui
