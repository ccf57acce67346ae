#include "stream-player/gamepad/gamepad_records.hpp"

#include <algorithm>
#include <cmath>

namespace zyl::player {

using platform::gamepad::Axis;
using platform::gamepad::Button;
using platform::gamepad::ControllerType;

namespace {

// Halves away from zero, as std::lround does.
int stickValue(double value) { return static_cast<int>(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0)); }
int triggerValue(double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 65535.0)); }

}  // namespace

platform::Json gamepadRecord(int player, GamepadEvent event, int action, int code, int x) {
  return platform::Json{{"kind", "gamepad"}, {"player", player}, {"eventKind", static_cast<int>(event)},
                        {"action", action}, {"code", code},     {"x", x},
                        {"y", 0}};
}

GamepadValues gamepadValues(const platform::gamepad::GamepadSample& sample, ControllerType type) {
  GamepadValues values{};
  for (std::size_t index = 0; index < sample.buttons.size(); ++index) values[index] = sample.buttons[index] ? 1 : 0;
  const bool touchpad = type == ControllerType::dualShock || type == ControllerType::dualSense;
  if (!touchpad) values[static_cast<std::size_t>(Button::touchpad)] = 0;
  auto axis = [&](Axis which) { return sample.axes[static_cast<std::size_t>(which)]; };
  values[16] = stickValue(axis(Axis::leftX));
  values[17] = stickValue(-axis(Axis::leftY));
  values[18] = stickValue(axis(Axis::rightX));
  values[19] = stickValue(-axis(Axis::rightY));
  values[20] = triggerValue(axis(Axis::leftTrigger));
  values[21] = triggerValue(axis(Axis::rightTrigger));
  return values;
}

std::optional<GamepadOutput> parseGamepadOutput(std::span<const std::uint8_t> bytes) {
  constexpr std::uint8_t kMagic[] = {'Z', 'G', 'P', 'O'};
  if (bytes.size() != 32 || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin()) || bytes[4] != 3) {
    return std::nullopt;
  }
  GamepadOutput output;
  output.player = bytes[5];
  output.kind = bytes[6];
  output.first = static_cast<std::uint16_t>(bytes[8] << 8 | bytes[9]);
  output.second = static_cast<std::uint16_t>(bytes[10] << 8 | bytes[11]);
  output.third = bytes[12];
  return output;
}

}  // namespace zyl::player
