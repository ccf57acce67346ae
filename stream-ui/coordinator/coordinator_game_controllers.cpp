// The local game controllers. Bodies follow with the controller runtime.
#include "stream-ui/coordinator/mobile_coordinator.hpp"

namespace zyl::ui {

void ZYLMobileCoordinator::startGameControllers() {}

void ZYLMobileCoordinator::endControllerSession() {}

}  // namespace zyl::ui
