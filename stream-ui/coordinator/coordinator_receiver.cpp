// This device as a stream receiver. Bodies follow with the receiver role.
#include "stream-ui/coordinator/mobile_coordinator.hpp"

namespace zyl::ui {

void ZYLMobileCoordinator::startReceiver() {}

void ZYLMobileCoordinator::receiverStateChanged(core::ZYLReceiverRuntimeState, std::string) {}

core::ZYLReceiverStreamingSettings ZYLMobileCoordinator::receiverSettings(const ZYLStreamingSettingsDraft&) {
  return {};
}

}  // namespace zyl::ui
