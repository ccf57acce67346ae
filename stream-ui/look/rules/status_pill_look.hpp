#pragma once
// What the receiver status pill shows and its measures, for the compact
// (dashboard) and large (television) forms.
#include <optional>
#include <string>

#include "stream-ui/look/rules/design.hpp"
#include "stream-ui/presentation/device_presentation.hpp"

namespace zyl::ui {

struct ZYLStatusPillLook {
  std::string text;
  ZYLColor color;  // dot and text; the capsule is this at 12 %
  double dotSize = 0;
  ZYLFontSpec font;
  double spacing = 0;
  double horizontalPadding = 0;
  double height = 0;
};

inline constexpr double kStatusPillTintOpacity = 0.12;

// `label` when present (an empty one too), else the state's own text in
// the current language; the colour is `ready` for the ready state and
// `gold` otherwise.
ZYLStatusPillLook statusPillLook(ZYLReceiverState state, const std::optional<std::string>& label, bool compact,
                                 ZYLTextSize textSize = kDefaultTextSize);

}  // namespace zyl::ui
