/*
 * Maps pointer positions by undoing the fit of the picture into the view, and keys by going from X
 * keycode to virtual key to scan code. Input that has no counterpart gives nullopt at the first
 * step that fails.
 */
#include "stream-player/input/desktop_key_map.hpp"

#include <algorithm>
#include <cmath>

#include "platform/input/key_codes.hpp"

namespace zyl::player::DesktopKeyMap {
namespace {

constexpr std::uint32_t kEvdevOffset = 8;
constexpr double kAbsoluteMaximum = 65535;

bool within01(double value) { return value >= 0 && value <= 1; }  // false for NaN

}  // namespace

std::optional<Absolute> absolute(Point point, Size view, Size source) {
  // Written as negated comparisons so that a NaN size is refused too.
  if (!(view.width > 0) || !(view.height > 0) || !(source.width > 0) || !(source.height > 0)) return std::nullopt;
  const double s = std::min(view.height / source.height, view.width / source.width);
  // Half the unused width is the left margin; the fraction is measured from there and both edges
  // count as inside.
  const double fx = (point.x - (view.width - source.width * s) / 2) / (source.width * s);
  if (!within01(fx)) return std::nullopt;
  const double fy = (point.y - (view.height - source.height * s) / 2) / (source.height * s);
  if (!within01(fy)) return std::nullopt;
  return Absolute{static_cast<int>(std::round(fx * kAbsoluteMaximum)),
                  static_cast<int>(std::round(fy * kAbsoluteMaximum))};
}

std::optional<host::DesktopScanCodes::ScanCode> scan(std::uint32_t xKeycode) {
  // The lower bound is tested first because the unsigned subtraction would wrap; the upper bound
  // keeps the cast from dropping bits.
  if (xKeycode < kEvdevOffset || xKeycode - kEvdevOffset > 0xFFFF) return std::nullopt;
  const auto key = platform::keys::virtualKeyCode(static_cast<std::uint16_t>(xKeycode - kEvdevOffset));
  if (!key) return std::nullopt;
  return host::DesktopScanCodes::scan(*key);
}

}  // namespace zyl::player::DesktopKeyMap
