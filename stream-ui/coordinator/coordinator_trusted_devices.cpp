// Trusted devices and the state shown for one card of the device list.
// Revoking and auto-join follow with the trusted-device work.
#include "stream-ui/coordinator/mobile_coordinator.hpp"

namespace zyl::ui {

void ZYLMobileCoordinator::revokeTrustedDevice(const ZYLTrustedDevicePresentation&) {}

void ZYLMobileCoordinator::setTrustedHostAutoJoin(const ZYLTrustedDevicePresentation&, bool) {}

// Every card with the id changes; the list is published even when none does.
void ZYLMobileCoordinator::setDeviceState(std::string_view deviceID, ZYLDeviceState state) {
  const auto now = current();
  std::vector<ZYLDevicePresentation> devices;
  devices.reserve(now->devices.size());
  for (const auto& card : now->devices) {
    devices.emplace_back(card.id(), card.name(), card.detail(), card.platform(),
                         card.id() == deviceID ? state : card.state(), card.supportsSteam(), card.supportsGamepad());
  }
  setPresentation(&ZYLDashboardPresentation::devices, std::move(devices));
}

}  // namespace zyl::ui
