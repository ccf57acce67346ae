#pragma once
// The two segments of the role selector, left to right, and how a segment
// looks for the role the binding holds. Texts come from the current
// language when asked.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "stream-ui/look/rules/design.hpp"
#include "stream-ui/presentation/device_presentation.hpp"

namespace zyl::ui {

struct ZYLRoleSegment {
  ZYLUIRole role;
  std::string title;
  std::string detail;
  std::string_view symbol;
  bool selected = false;
  ZYLColor foreground;                 // ink when selected, white otherwise
  std::optional<ZYLColor> background;  // gold when selected, clear otherwise
};

struct ZYLRoleSegmentMeasures {
  double rowSpacing = 4;
  double contentSpacing = 8;
  double symbolSize = 22;
  double horizontalPadding = 10;
  double verticalPadding = 4;
  double minimumHeight = 44;
  double cornerRadius = 11;
  double detailOpacity = 0.72;
  int detailLines = 2;
};

std::array<ZYLRoleSegment, 2> roleSegments(ZYLUIRole bound);
ZYLFontSpec roleTitleFont(ZYLTextSize textSize = kDefaultTextSize);
ZYLFontSpec roleDetailFont(ZYLTextSize textSize = kDefaultTextSize);

}  // namespace zyl::ui
