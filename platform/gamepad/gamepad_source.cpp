#include "platform/gamepad/gamepad_source.hpp"

#include <algorithm>

namespace zyl::platform::gamepad {

bool GamepadSystem::connected() const {
  const auto all = sources();
  return std::any_of(all.begin(), all.end(), [](const auto& source) { return source->hasExtendedProfile(); });
}

}  // namespace zyl::platform::gamepad
