#pragma once
// How a television button looks for its four flags, free of any toolkit.
// Highlighted means enabled and (focused or gold): gold counts only while
// enabled, and the ring follows focus alone, so a focused disabled button
// still shows it.
#include "stream-ui/look/rules/design.hpp"

namespace zyl::ui {

struct ZYLTVButtonLook {
  ZYLColor label;
  ZYLColor plate;
  ZYLColor ring;  // clear (opacity 0) when not focused
  double opacity = 1;

  friend bool operator==(const ZYLTVButtonLook&, const ZYLTVButtonLook&) = default;
};

inline constexpr ZYLColor kTVClear{255, 255, 255, 0};

// The plate's corner radius, the ring's radius, width and its distance
// outside the plate, and the margin a button widget keeps around its frame
// so the ring is never clipped.
inline constexpr double kTVPlateRadius = 25;
inline constexpr double kTVRingRadius = 29;
inline constexpr double kTVRingWidth = 3;
inline constexpr double kTVRingOutset = 4;
inline constexpr int kTVButtonMargin = 6;

ZYLTVButtonLook tvButtonLook(bool enabled, bool focused, bool gold, bool pressed);

}  // namespace zyl::ui
