#pragma once
// The client's look as values free of any toolkit: the ten colour tokens,
// the background gradient and the font rule. Constants only: no state, no
// themes. The Qt layer turns them into colours, brushes and fonts.
#include <cstdint>
#include <string_view>

#include "stream-ui/look/rules/text_size.hpp"

namespace zyl::ui {

// An sRGB colour of 8-bit components, opaque unless said otherwise.
struct ZYLColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  double opacity = 1;

  // Each component as the exact fraction n/255.
  double redFraction() const { return red / 255.0; }
  double greenFraction() const { return green / 255.0; }
  double blueFraction() const { return blue / 255.0; }
  ZYLColor withOpacity(double value) const { return {red, green, blue, value}; }

  friend bool operator==(const ZYLColor&, const ZYLColor&) = default;
};

struct ZYLUnitPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const ZYLUnitPoint&, const ZYLUnitPoint&) = default;
};

struct ZYLGradientStop {
  double location = 0;
  ZYLColor color;
  friend bool operator==(const ZYLGradientStop&, const ZYLGradientStop&) = default;
};

// A linear gradient of two stops between two unit points of the shape it
// fills.
struct ZYLLinearGradient {
  ZYLGradientStop first;
  ZYLGradientStop last;
  ZYLUnitPoint start;
  ZYLUnitPoint end;
  friend bool operator==(const ZYLLinearGradient&, const ZYLLinearGradient&) = default;
};

enum class ZYLFontWeight : std::uint8_t { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// A face by name at a point size already scaled to the text size.
struct ZYLFontSpec {
  std::string_view face;
  double size = 0;
  friend bool operator==(const ZYLFontSpec&, const ZYLFontSpec&) = default;
};

struct ZYLDesign {
  ZYLDesign() = delete;

  static constexpr ZYLColor backgroundStart{22, 38, 64};
  static constexpr ZYLColor backgroundEnd{18, 26, 39};
  static constexpr ZYLColor gold{255, 187, 0};
  static constexpr ZYLColor pressed{217, 159, 0};
  static constexpr ZYLColor panel{18, 27, 40};
  static constexpr ZYLColor card{42, 45, 61};
  static constexpr ZYLColor border{46, 51, 59};
  static constexpr ZYLColor ready{124, 255, 183};
  static constexpr ZYLColor mist{170, 179, 191};
  static constexpr ZYLColor ink{17, 23, 32};
  static constexpr ZYLColor white{255, 255, 255};

  // backgroundStart → backgroundEnd from the top-leading to the
  // bottom-trailing corner.
  static constexpr ZYLLinearGradient background{{0, backgroundStart}, {1, backgroundEnd}, {0, 0}, {1, 1}};

  // The face the weight chooses (bold, heavy, black: "Outfit-Bold"; medium,
  // semibold: "Outfit-Medium"; any other: "Outfit-Regular") at `size`
  // scaled as body text scales in `textSize`. No synthetic bold.
  static ZYLFontSpec font(double size, ZYLFontWeight weight, ZYLTextSize textSize = kDefaultTextSize);
};

}  // namespace zyl::ui
