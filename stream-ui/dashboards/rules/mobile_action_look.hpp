#pragma once
// The dashboards' action button as values: its colours follow `enabled`
// alone (a disabled container keeps the gold look and only ignores taps).
#include "stream-ui/look/rules/design.hpp"

namespace zyl::ui {

struct ZYLMobileActionLook {
  ZYLColor foreground;  // text and icon
  ZYLColor plate;
};

struct ZYLMobileActionMeasures {
  double horizontalPadding = 8;
  double verticalPadding = 6;
  double labelSpacing = 8;  // icon to title, the platform's default
  double minimumHeight = 44;
  double cornerRadius = 12;
};

ZYLMobileActionLook mobileActionLook(bool enabled);
ZYLFontSpec mobileActionFont(ZYLTextSize textSize = kDefaultTextSize);

}  // namespace zyl::ui
