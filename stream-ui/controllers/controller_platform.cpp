/*
 * Puts together the machine side of the runtime; product() picks SDL and the shared keyboard, and
 * over() joins them.
 */
#include "stream-ui/controllers/controller_platform.hpp"

#include <utility>

#include "platform/gamepad/sdl_gamepad_system.hpp"

namespace zyl::ui {

ZYLControllerPlatform ZYLControllerPlatform::product() {
  return over(platform::gamepad::sdlGamepadSystem(), platform::gamepad::KeyboardSource::shared());
}

ZYLControllerPlatform ZYLControllerPlatform::over(std::shared_ptr<platform::gamepad::GamepadSystem> system,
                                                  platform::gamepad::KeyboardSource& keyboard) {
  ZYLControllerPlatform result;
  // Must precede the move below, which leaves `system` empty.
  result.watch = std::make_shared<platform::gamepad::ElementWatch>(system);
  result.system = std::move(system);
  // Not owned: the keyboard must outlive the result.
  result.keyboard = &keyboard;
  return result;
}

}  // namespace zyl::ui
