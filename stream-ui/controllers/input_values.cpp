/*
 * Turns the readings of sticks, triggers, touchpads, motion sensors and keys into the integers
 * sent to the host. The functions share only constants and keep no state. Pointer and wheel speeds
 * are a second stage: they take the output of stickValue, not the raw axis, so dead zone and
 * inversion are already applied when they run.
 */
#include "stream-ui/controllers/input_values.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zyl::ui {
namespace {

constexpr double kStickScale = 32'767;
constexpr double kTriggerScale = 65'535;
constexpr double kTouchHalfScale = 32'767.5;
constexpr double kMotionLimit = 2'048'000;
constexpr double kPointerPixelsPerTick = 18;
constexpr std::int32_t kWheelThreshold = 2'000;
constexpr double kMaximumWheelSteps = 20;

std::int32_t rounded(double value) { return static_cast<std::int32_t>(std::round(value)); }

}  // namespace

std::int32_t stickValue(double value, double deadzone, bool inverted) {
  // Both sides are compared as float. A dead zone of 0.1 held as double is slightly below the
  // float 0.1, so a stick resting exactly on the edge would otherwise count as moved.
  const float v = static_cast<float>(value);
  if (std::fabs(v) <= static_cast<float>(deadzone)) return 0;
  // With 0.5 on an inverted axis this gives -16,383.5, which rounds to -16,384.
  const double scaled = (inverted ? -static_cast<double>(v) : static_cast<double>(v)) * kStickScale;
  return rounded(std::clamp(scaled, -kStickScale, kStickScale));
}

std::int32_t triggerValue(double value, double deadzone) {
  const float v = std::clamp(static_cast<float>(value), 0.0F, 1.0F);
  if (v <= static_cast<float>(deadzone)) return 0;
  return rounded(static_cast<double>(v) * kTriggerScale);
}

std::int32_t touchCoordinate(double value) {
  // std::clamp passes NaN through: such a reading counts as the centre.
  if (std::isnan(value)) value = 0;
  // Shifting by 1 makes the range 0..2 before scaling: -1 becomes 0, 0 becomes 32,768 (from
  // 32,767.5) and 1 becomes 65,535.
  return rounded((std::clamp(value, -1.0, 1.0) + 1.0) * kTouchHalfScale);
}

std::int32_t motionValue(double value) {
  // Infinity also becomes 0 instead of the limit. A finite 9.81 becomes 9,810.
  if (!std::isfinite(value)) return 0;
  return rounded(std::clamp(std::round(value * 1000.0), -kMotionLimit, kMotionLimit));
}

double degreesPerSecond(double radiansPerSecond) { return radiansPerSecond * 180.0 / std::numbers::pi; }

std::int32_t pointerPixels(std::int32_t stick) { return rounded(stick / kStickScale * kPointerPixelsPerTick); }

std::optional<std::int32_t> wheelSteps(std::int32_t stick) {
  if (std::abs(stick) <= kWheelThreshold) return std::nullopt;
  // The negative divisor turns stick-up into positive steps: -32,767 gives 20, and 2,001 gives -1.
  // Just past the threshold the result is already about 1.2 before rounding, so it is never 0.
  return rounded(stick / -kStickScale * kMaximumWheelSteps);
}

std::optional<std::uint16_t> windowsVirtualKey(std::uint16_t usage) {
  // Each run maps by a fixed offset: usage 4 becomes 65, 30 becomes 49 and 58 becomes 112. The
  // digit 0 follows 9 in HID but precedes 1 in the Windows codes, so it needs its own case below.
  if (usage >= 4 && usage <= 29) return static_cast<std::uint16_t>(usage + 61);   // A..Z
  if (usage >= 30 && usage <= 38) return static_cast<std::uint16_t>(usage + 19);  // 1..9
  if (usage >= 58 && usage <= 69) return static_cast<std::uint16_t>(usage + 54);  // F1..F12
  switch (usage) {
    case 39: return 48;   // 0
    case 40: return 13;   // Return
    case 41: return 27;   // Esc
    case 42: return 8;    // Backspace
    case 43: return 9;    // Tab
    case 44: return 32;   // Space
    case 73: return 45;   // Insert
    case 74: return 36;   // Home
    case 75: return 33;   // Page Up
    case 76: return 46;   // Delete
    case 77: return 35;   // End
    case 78: return 34;   // Page Down
    case 79: return 39;   // Right
    case 80: return 37;   // Left
    case 81: return 40;   // Down
    case 82: return 38;   // Up
    // The left and right keys of a modifier share one code, so the host cannot tell the sides
    // apart.
    case 224: case 228: return 17;  // Control
    case 225: case 229: return 16;  // Shift
    case 226: case 230: return 18;  // Alt
    default: return std::nullopt;
  }
}

}  // namespace zyl::ui
