/*
 * Turns fractional light colours and integer levels into the ranges controllers take, and derives
 * the connected state from the current source list without updating it.
 */
#include "platform/gamepad/gamepad_source.hpp"

#include <algorithm>
#include <cmath>

namespace zyl::platform::gamepad {

namespace {
std::uint8_t lightByte(float component) {
  // NaN passes through clamp, and lround has no defined result for it. Otherwise 0.5 gives 127.5,
  // rounded to 128.
  if (std::isnan(component)) return 0;
  return static_cast<std::uint8_t>(std::lround(std::clamp(component, 0.0F, 1.0F) * 255.0F));
}
}  // namespace

bool GamepadSource::setLightColor(float red, float green, float blue) {
  return setLight(lightByte(red), lightByte(green), lightByte(blue));
}

std::uint16_t clampedLevel(int level) { return static_cast<std::uint16_t>(std::clamp(level, 0, 65535)); }

bool GamepadSystem::connected() const {
  const auto all = sources();
  return std::any_of(all.begin(), all.end(), [](const auto& source) { return source->hasExtendedProfile(); });
}

}  // namespace zyl::platform::gamepad
