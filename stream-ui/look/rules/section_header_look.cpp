#include "stream-ui/look/rules/section_header_look.hpp"

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

ZYLRefreshButtonLook refreshButtonLook(bool searching) {
  ZYLRefreshButtonLook look;
  look.spinner = searching;
  look.symbol = searching ? std::string_view{} : std::string_view{"arrow.clockwise"};
  look.text = ZYLCopy::refresh();
  look.enabled = !searching;
  return look;
}

ZYLFontSpec sectionHeadingFont(ZYLTextSize textSize) { return ZYLDesign::font(12, ZYLFontWeight::semibold, textSize); }
ZYLFontSpec refreshButtonFont(ZYLTextSize textSize) { return ZYLDesign::font(13, ZYLFontWeight::medium, textSize); }

bool headerFits(double titleWidth, double buttonWidth, double offered) {
  constexpr ZYLSectionHeaderMeasures measures{};
  return titleWidth + measures.sideBySideSpacing + buttonWidth <= offered;
}

}  // namespace zyl::ui
