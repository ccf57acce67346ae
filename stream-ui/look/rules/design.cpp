#include "stream-ui/look/rules/design.hpp"

namespace zyl::ui {
namespace {

std::string_view faceFor(ZYLFontWeight weight) {
  switch (weight) {
    case ZYLFontWeight::bold:
    case ZYLFontWeight::heavy:
    case ZYLFontWeight::black:
      return "Outfit-Bold";
    case ZYLFontWeight::medium:
    case ZYLFontWeight::semibold:
      return "Outfit-Medium";
    default:
      return "Outfit-Regular";
  }
}

}  // namespace

ZYLFontSpec ZYLDesign::font(double size, ZYLFontWeight weight, ZYLTextSize textSize) {
  return {faceFor(weight), size * textScale(textSize)};
}

}  // namespace zyl::ui
