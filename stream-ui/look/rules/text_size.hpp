#pragma once
// The text-size categories of the client: the seven standard sizes and the
// five accessibility sizes, each with the point size its body text has.
// Plain values; every function is pure.
#include <array>
#include <cstdint>

namespace zyl::ui {

enum class ZYLTextSize : std::uint8_t {
  xSmall,
  small,
  medium,
  large,  // the default
  xLarge,
  xxLarge,
  xxxLarge,
  accessibility1,
  accessibility2,
  accessibility3,
  accessibility4,
  accessibility5,
};

inline constexpr ZYLTextSize kDefaultTextSize = ZYLTextSize::large;
inline constexpr double kDefaultBodySize = 17;

// The body text's point size in `size`: 14, 15, 16, 17, 19, 21, 23, then
// 28, 33, 40, 47, 53.
double bodySize(ZYLTextSize size);
bool isAccessibilitySize(ZYLTextSize size);
// How much a font of this category is enlarged against the default.
double textScale(ZYLTextSize size);
// The category whose body size lies nearest 17 × `factor` (the desktop's
// text scaling factor); the smaller one on a tie; the default for a factor
// that is not a positive finite number.
ZYLTextSize nearestTextSize(double factor);

}  // namespace zyl::ui
