#pragma once
// What the controller runtime takes from the machine: the attached pads, the
// watch that calls their element handlers, and the keyboard. Tests pass a
// fake system and a keyboard source of their own.
#include <memory>

#include "platform/gamepad/gamepad_source.hpp"
#include "platform/gamepad/gamepad_watch.hpp"
#include "platform/gamepad/keyboard_source.hpp"

namespace zyl::ui {

struct ZYLControllerPlatform {
  std::shared_ptr<platform::gamepad::GamepadSystem> system;
  std::shared_ptr<platform::gamepad::ElementWatch> watch;
  platform::gamepad::KeyboardSource* keyboard = nullptr;

  // SDL's pads, a watch over them and the window-fed keyboard. Main thread.
  static ZYLControllerPlatform product();
  // A watch over `system` and the given keyboard.
  static ZYLControllerPlatform over(std::shared_ptr<platform::gamepad::GamepadSystem> system,
                                    platform::gamepad::KeyboardSource& keyboard);
};

}  // namespace zyl::ui
