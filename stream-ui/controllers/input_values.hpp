#pragma once
// The numbers a controller's elements become on the wire to the host. Pure;
// any thread. Every rounding is half away from zero.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zyl::ui {

// A stick axis -1..1: 0 inside the dead zone (taken in single precision, as
// the pad reports it), else the value (negated for a y axis, so up is
// negative) x 32,767 within +-32,767. No rescaling past the dead zone.
std::int32_t stickValue(double value, double deadzone, bool inverted);
// A trigger 0..1 (clamped): 0 at or under the dead zone, else x 65,535.
std::int32_t triggerValue(double value, double deadzone);
// A touch position -1..1 (clamped) as 0..65,535; pass -y for the vertical,
// so the top edge is 0.
std::int32_t touchCoordinate(double value);
// Thousandths within +-2,048,000; a value that is not finite is 0.
std::int32_t motionValue(double value);
// Radians per second in degrees per second.
double degreesPerSecond(double radiansPerSecond);
// Pointer pixels for a stick value: 18 at full deflection.
std::int32_t pointerPixels(std::int32_t stick);
// Wheel steps for a stick value beyond the 2,000 threshold: 1..20, positive
// when pushed up (negative values); none within the threshold.
std::optional<std::int32_t> wheelSteps(std::int32_t stick);
// The Windows virtual-key code of a USB HID keyboard usage; none for keys
// the host is not sent.
std::optional<std::uint16_t> windowsVirtualKey(std::uint16_t hidUsage);

}  // namespace zyl::ui
