#pragma once
// What the client's views read from their surroundings rather than from the
// presentation: the text size and whether motion is reduced. A plain value;
// the Qt layer keeps one on the client's root widget.
#include "stream-ui/look/rules/text_size.hpp"

namespace zyl::ui {

struct ZYLClientEnvironment {
  ZYLTextSize textSize = kDefaultTextSize;
  bool reduceMotion = false;

  friend bool operator==(const ZYLClientEnvironment&, const ZYLClientEnvironment&) = default;
};

}  // namespace zyl::ui
