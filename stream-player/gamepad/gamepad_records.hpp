#pragma once
// The gamepad input records the player sends and the host's gamepad output
// records it reads.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/gamepad/gamepad_source.hpp"
#include "platform/json.hpp"

namespace zyl::player {

enum class GamepadEvent : int { button = 4, axis = 5, state = 6, description = 8 };

// Capability value of a description record.
constexpr int kGamepadWithMotors = 7;
constexpr int kGamepadWithoutMotors = 1;
constexpr int kGamepadAttached = 1;
constexpr int kGamepadDetached = 2;

// "kind" "gamepad" with all seven keys.
platform::Json gamepadRecord(int player, GamepadEvent event, int action, int code = 0, int x = 0);

// Buttons 1..16 then axes 1..6, as the host takes them: sticks -32767..32767
// with y up negative, triggers 0..65535. The touchpad counts only on
// DualShock and DualSense controllers.
using GamepadValues = std::array<int, 22>;
GamepadValues gamepadValues(const platform::gamepad::GamepadSample& sample, platform::gamepad::ControllerType type);

enum class GamepadOutputKind : std::uint8_t { rumble = 1, light = 2 };

struct GamepadOutput {
  int player = 0;
  std::uint8_t kind = 0;
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  std::uint8_t third = 0;
};

// None unless exactly 32 bytes with the magic "ZGPO" and version 3.
std::optional<GamepadOutput> parseGamepadOutput(std::span<const std::uint8_t> bytes);

}  // namespace zyl::player
