#pragma once
// The host style's colours, sRGB, opaque; the dynamic ones by appearance.
#include <cstdint>

namespace zyl::host {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kAccent{255, 187, 0};
inline constexpr Rgb kAccentInk{23, 19, 0};  // ink on accent surfaces

constexpr Rgb secondaryColor(bool dark) { return dark ? Rgb{178, 189, 207} : Rgb{83, 97, 116}; }
constexpr Rgb backgroundFill(bool dark) { return dark ? Rgb{2, 18, 41} : Rgb{242, 244, 246}; }
constexpr Rgb cardFill(bool dark) { return dark ? Rgb{27, 39, 58} : Rgb{255, 255, 255}; }
constexpr Rgb cardBorder(bool dark) { return dark ? Rgb{71, 83, 105} : Rgb{214, 221, 229}; }

inline constexpr int kCardCornerRadius = 10;
inline constexpr int kCardBorderWidth = 1;

}  // namespace zyl::host
