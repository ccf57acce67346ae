#pragma once
// The attached controllers through SDL2's game-controller API. SDL is
// initialised once, on first use, on the main thread; when it cannot be
// initialised the list stays empty.
#include <memory>

#include "platform/gamepad/gamepad_source.hpp"

namespace zyl::platform::gamepad {

// The process's one SDL-backed system. Main thread only.
std::shared_ptr<GamepadSystem> sdlGamepadSystem();

}  // namespace zyl::platform::gamepad
