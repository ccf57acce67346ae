#pragma once
// Adaptive-trigger effects decoded from a gamepad output's parameters, in a
// form a player can apply to a physical controller. All numbers are 0 to 1.
// Decoding is pure, never throws and is callable from any thread.
#include <array>
#include <cstdint>
#include <variant>

#include "stream-core/protocol/byte_order.hpp"

namespace zyl::core {

struct ZYLAdaptiveTriggerEffect {
  static constexpr std::size_t parameterCount = 10;
  static constexpr std::size_t zoneCount = 10;
  using ZoneStrengths = std::array<float, zoneCount>;

  struct Feedback {
    float start = 0;
    float strength = 0;
    friend bool operator==(const Feedback&, const Feedback&) = default;
  };
  struct Weapon {
    float start = 0;
    float end = 0;
    float strength = 0;
    friend bool operator==(const Weapon&, const Weapon&) = default;
  };
  struct Vibration {
    float start = 0;
    float amplitude = 0;
    float frequency = 0;
    friend bool operator==(const Vibration&, const Vibration&) = default;
  };
  struct PositionalFeedback {
    ZoneStrengths strengths{};
    friend bool operator==(const PositionalFeedback&, const PositionalFeedback&) = default;
  };
  struct PositionalVibration {
    ZoneStrengths strengths{};
    float frequency = 0;
    friend bool operator==(const PositionalVibration&, const PositionalVibration&) = default;
  };
  struct Off {
    friend bool operator==(const Off&, const Off&) = default;
  };

  std::variant<Off, Feedback, Weapon, Vibration, PositionalFeedback, PositionalVibration> effect;

  // Anything not accepted, including parameters of another length than 10,
  // decodes to Off.
  static ZYLAdaptiveTriggerEffect decode(std::uint8_t type, ByteView parameters);

  friend bool operator==(const ZYLAdaptiveTriggerEffect&, const ZYLAdaptiveTriggerEffect&) = default;
};

}  // namespace zyl::core
