// The local game controllers. Bodies follow with the controller runtime.
#include "stream-ui/coordinator/mobile_coordinator.hpp"

namespace zyl::ui {

void ZYLMobileCoordinator::startGameControllers() {}

void ZYLMobileCoordinator::endControllerSession() {}

void ZYLMobileCoordinator::stopControllerOutput() {}

void ZYLMobileCoordinator::beginControllerSession() {}

void ZYLMobileCoordinator::handleControllerOutput(const core::ZYLGamepadOutput&) {}

}  // namespace zyl::ui
