#pragma once
// The section header over the device list: its heading, the refresh
// button's look while a search runs or not, and the rule that chooses
// between the side-by-side and the stacked arrangement.
#include <string>
#include <string_view>

#include "stream-ui/look/rules/design.hpp"

namespace zyl::ui {

struct ZYLRefreshButtonLook {
  bool spinner = false;       // a small ink spinner instead of the symbol
  std::string_view symbol;    // "arrow.clockwise" when not searching
  std::string text;           // "Refresh" / "Cari ulang"
  bool enabled = true;        // false while searching
};

struct ZYLSectionHeaderMeasures {
  double sideBySideSpacing = 8;  // the platform's default, also the spacer's minimum
  double stackedSpacing = 4;
  double labelSpacing = 5;
  double horizontalPadding = 12;
  double verticalPadding = 6;
  double minimumButtonHeight = 44;
  double cornerRadius = 12;
};

ZYLRefreshButtonLook refreshButtonLook(bool searching);
ZYLFontSpec sectionHeadingFont(ZYLTextSize textSize = kDefaultTextSize);
ZYLFontSpec refreshButtonFont(ZYLTextSize textSize = kDefaultTextSize);

// Whether the unwrapped heading, the spacer at its minimum and the button
// fit side by side in `offered` points; otherwise the header stacks.
bool headerFits(double titleWidth, double buttonWidth, double offered);

}  // namespace zyl::ui
