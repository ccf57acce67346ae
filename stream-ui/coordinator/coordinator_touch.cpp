// Touch and on-screen control input. Bodies follow with touch input.
#include "stream-ui/coordinator/mobile_coordinator.hpp"

namespace zyl::ui {

void ZYLMobileCoordinator::sendTouch(core::ZYLRemoteTouchPhase, double, double) {}

void ZYLMobileCoordinator::setOnScreenControlMode(std::string) {}

void ZYLMobileCoordinator::sendOnScreenInput(std::uint8_t, std::uint8_t, std::uint16_t, std::int32_t, std::int32_t,
                                             std::uint8_t) {}

}  // namespace zyl::ui
