// The local game controllers: the runtime made at start, its list in the
// presentation and its input to the stream receiver.
#include "stream-ui/controllers/game_controller_runtime.hpp"
#include "stream-ui/coordinator/mobile_coordinator.hpp"

namespace zyl::ui {

void ZYLMobileCoordinator::startGameControllers() {
  if (gameControllers_) return;
  const Weak weak = weak_from_this();
  auto controllersChanged = [weak](std::vector<ZYLControllerPresentation> controllers) {
    if (const auto self = weak.lock()) self->setPresentation(&ZYLDashboardPresentation::controllers, std::move(controllers));
  };
  // Without a stream receiver there is nobody to send to: the event is dropped.
  auto sendInput = [weak](std::uint8_t kind, std::uint8_t action, std::uint16_t code, std::int32_t valueX,
                          std::int32_t valueY, std::uint8_t playerID) {
    const auto self = weak.lock();
    if (self && self->streamReceiver_) self->streamReceiver_->sendInput(kind, action, code, valueX, valueY, playerID);
  };
  auto settings = [weak] {
    const auto self = weak.lock();
    return self ? self->current()->streamingSettings : ZYLStreamingSettingsDraft();
  };
  auto platform = environment_.controllers ? environment_.controllers() : ZYLControllerPlatform::product();
  gameControllers_ = ZYLGameControllerRuntime::create(std::move(controllersChanged), std::move(sendInput),
                                                      std::move(settings), std::move(platform));
  gameControllers_->start();
}

void ZYLMobileCoordinator::endControllerSession() {
  if (gameControllers_) gameControllers_->endSession();
}

void ZYLMobileCoordinator::stopControllerOutput() {
  if (gameControllers_) gameControllers_->stopOutput();
}

void ZYLMobileCoordinator::beginControllerSession() {
  if (gameControllers_) gameControllers_->beginSession();
}

void ZYLMobileCoordinator::handleControllerOutput(const core::ZYLGamepadOutput& output) {
  if (gameControllers_) gameControllers_->handleOutput(output);
}

}  // namespace zyl::ui
