/*
 * Turns a trigger effect into the bytes a DualSense expects and places them in an effects report
 * for one trigger. Each mode's values are first clamped and rounded to bytes, and the test for an
 * effect that does nothing is made on those results, so the off form is chosen by what would
 * really be sent. The functions keep no state and accept any float, NaN included.
 */
#include "platform/gamepad/trigger_effect.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace zyl::platform::gamepad {
namespace {

// Off has a mode value of its own and is not 0, so a block of zeros is not the same as an off
// effect.
constexpr std::uint8_t kModeOff = 0x05;
constexpr std::uint8_t kModeFeedback = 0x01;
constexpr std::uint8_t kModeWeapon = 0x02;
constexpr std::uint8_t kModeVibration = 0x06;
constexpr std::uint8_t kModePositionalFeedback = 0x21;
constexpr std::uint8_t kModePositionalVibration = 0x26;

// The two blocks start 11 bytes apart, so a longer encoded effect for the right trigger would run
// into the left one's.
constexpr std::size_t kRightEffectOffset = 10;
constexpr std::size_t kLeftEffectOffset = 21;
constexpr std::uint8_t kRightEnable = 0x04;
constexpr std::uint8_t kLeftEnable = 0x08;

// NaN is handled first because std::clamp would hand it back unchanged: its comparisons with NaN
// are all false.
float unitClamped(float value) { return std::isnan(value) ? 0.0F : std::clamp(value, 0.0F, 1.0F); }

// Rounds to nearest, so 0.5 gives 128. Values below about 0.002 become 0, which callers take as no
// strength.
std::uint8_t byteOf(float value) { return static_cast<std::uint8_t>(std::lround(unitClamped(value) * 255.0F)); }

TriggerEffectBytes offBytes() { return {kModeOff}; }

// A zone's strength is three bits, read back as (raw + 1) / 8; a zone of
// strength 0 is left out of the mask.
TriggerEffectBytes zoneBytes(std::uint8_t mode, const TriggerEffect::Zones& zones) {
  std::uint16_t mask = 0;
  // Ten zones of three bits use 30 of the 32 bits.
  std::uint32_t packed = 0;
  for (std::size_t zone = 0; zone < zones.size(); ++zone) {
    const float strength = unitClamped(zones[zone]);
    if (strength <= 0.0F) continue;
    // 1.0 gives 8 - 1 = 7 and 0.5 gives 3. A trace such as 0.01 rounds to 0 - 1 = -1 and is raised
    // to 0, the weakest step, so a zone above zero is not lost.
    const long raw = std::clamp(std::lround(strength * 8.0F) - 1, 0L, 7L);
    mask = static_cast<std::uint16_t>(mask | (1U << zone));
    packed |= static_cast<std::uint32_t>(raw) << (3 * zone);
  }
  // Without zones the result is off whatever mode was asked for; callers can tell by the first
  // byte.
  if (mask == 0) return offBytes();
  TriggerEffectBytes bytes{mode};
  bytes[1] = static_cast<std::uint8_t>(mask & 0xff);
  bytes[2] = static_cast<std::uint8_t>(mask >> 8);
  // Low byte first, whatever the machine's own order: zone 9 alone at full is 7 << 27, which puts
  // 0x38 in the last of the four.
  for (std::size_t index = 0; index < 4; ++index) bytes[3 + index] = static_cast<std::uint8_t>(packed >> (8 * index));
  return bytes;
}

}  // namespace

TriggerEffectBytes encodeTriggerEffect(const TriggerEffect& effect) {
  return std::visit(
      [](const auto& mode) -> TriggerEffectBytes {
        using Mode = std::decay_t<decltype(mode)>;
        if constexpr (std::is_same_v<Mode, TriggerEffect::Off>) {
          return offBytes();
        } else if constexpr (std::is_same_v<Mode, TriggerEffect::Feedback>) {
          const auto strength = byteOf(mode.strength);
          if (strength == 0) return offBytes();
          return {kModeFeedback, byteOf(mode.start), strength};
        } else if constexpr (std::is_same_v<Mode, TriggerEffect::Weapon>) {
          const auto start = byteOf(mode.start), end = byteOf(mode.end), strength = byteOf(mode.strength);
          // Compared after rounding, so 0.5 and 0.501 both become 128 and count as an empty range.
          if (start >= end || strength == 0) return offBytes();
          return {kModeWeapon, start, end, strength};
        } else if constexpr (std::is_same_v<Mode, TriggerEffect::Vibration>) {
          const auto amplitude = byteOf(mode.amplitude), frequency = byteOf(mode.frequency);
          if (amplitude == 0 || frequency == 0) return offBytes();
          // The order sent differs from the other modes: the start comes last, not first.
          return {kModeVibration, frequency, amplitude, byteOf(mode.start)};
        } else if constexpr (std::is_same_v<Mode, TriggerEffect::PositionalFeedback>) {
          return zoneBytes(kModePositionalFeedback, mode.strengths);
        } else {
          // Takes whatever mode is left, so a mode added to the variant needs its own branch above
          // or it lands here.
          const auto frequency = byteOf(mode.frequency);
          if (frequency == 0) return offBytes();
          auto bytes = zoneBytes(kModePositionalVibration, mode.amplitudes);
          // Zones that are all zero came back as off, and writing the frequency there would spoil
          // the plain off bytes.
          if (bytes[0] == kModePositionalVibration) bytes[9] = frequency;
          return bytes;
        }
      },
      effect.mode);
}

DualSenseEffectsReport dualSenseTriggerReport(TriggerSide side, const TriggerEffect& effect) {
  DualSenseEffectsReport report{};
  const auto bytes = encodeTriggerEffect(effect);
  const bool left = side == TriggerSide::left;
  // Sets one side's bit only; the other side's bit and block stay zero. To change both triggers,
  // build two reports.
  report[0] = left ? kLeftEnable : kRightEnable;
  std::copy(bytes.begin(), bytes.end(), report.begin() + (left ? kLeftEffectOffset : kRightEffectOffset));
  return report;
}

}  // namespace zyl::platform::gamepad
