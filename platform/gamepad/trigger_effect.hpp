#pragma once
// DualSense adaptive-trigger effects and their encoding as the controller's
// output effect: one mode byte and ten parameters per trigger, in the
// effects report that SDL forwards to the controller. Pure; any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>

namespace zyl::platform::gamepad {

enum class TriggerSide { left, right };

// Every number is 0..1; values outside are clamped when encoded.
struct TriggerEffect {
  static constexpr std::size_t zoneCount = 10;
  using Zones = std::array<float, zoneCount>;

  struct Off {
    friend bool operator==(const Off&, const Off&) = default;
  };
  struct Feedback {
    float start = 0, strength = 0;
    friend bool operator==(const Feedback&, const Feedback&) = default;
  };
  struct Weapon {
    float start = 0, end = 0, strength = 0;
    friend bool operator==(const Weapon&, const Weapon&) = default;
  };
  struct Vibration {
    float start = 0, amplitude = 0, frequency = 0;
    friend bool operator==(const Vibration&, const Vibration&) = default;
  };
  struct PositionalFeedback {
    Zones strengths{};
    friend bool operator==(const PositionalFeedback&, const PositionalFeedback&) = default;
  };
  struct PositionalVibration {
    Zones amplitudes{};
    float frequency = 0;
    friend bool operator==(const PositionalVibration&, const PositionalVibration&) = default;
  };

  std::variant<Off, Feedback, Weapon, Vibration, PositionalFeedback, PositionalVibration> mode;

  static TriggerEffect off() { return {Off{}}; }
  static TriggerEffect feedback(float start, float strength) { return {Feedback{start, strength}}; }
  static TriggerEffect weapon(float start, float end, float strength) { return {Weapon{start, end, strength}}; }
  static TriggerEffect vibration(float start, float amplitude, float frequency) {
    return {Vibration{start, amplitude, frequency}};
  }
  static TriggerEffect positionalFeedback(const Zones& strengths) { return {PositionalFeedback{strengths}}; }
  static TriggerEffect positionalVibration(const Zones& amplitudes, float frequency) {
    return {PositionalVibration{amplitudes, frequency}};
  }

  friend bool operator==(const TriggerEffect&, const TriggerEffect&) = default;
};

// Mode byte then ten parameters. An effect that would do nothing (no
// strength, no zone, a weapon whose start is not before its end) is
// encoded as the off mode, as the controller would read it.
using TriggerEffectBytes = std::array<std::uint8_t, 11>;
TriggerEffectBytes encodeTriggerEffect(const TriggerEffect& effect);

// The 47-byte DualSense effects report setting one trigger: the enable bit
// of that side and its effect, everything else left alone.
constexpr std::size_t kDualSenseEffectsSize = 47;
using DualSenseEffectsReport = std::array<std::uint8_t, kDualSenseEffectsSize>;
DualSenseEffectsReport dualSenseTriggerReport(TriggerSide side, const TriggerEffect& effect);

}  // namespace zyl::platform::gamepad
