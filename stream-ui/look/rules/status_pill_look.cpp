#include "stream-ui/look/rules/status_pill_look.hpp"

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {
namespace {

std::string stateText(ZYLReceiverState state) {
  switch (state) {
    case ZYLReceiverState::starting:
      return ZYLCopy::starting();
    case ZYLReceiverState::ready:
      return ZYLCopy::ready();
    case ZYLReceiverState::error:
      break;
  }
  return ZYLCopy::error();
}

}  // namespace

ZYLStatusPillLook statusPillLook(ZYLReceiverState state, const std::optional<std::string>& label, bool compact,
                                 ZYLTextSize textSize) {
  ZYLStatusPillLook look;
  look.text = label ? *label : stateText(state);
  look.color = state == ZYLReceiverState::ready ? ZYLDesign::ready : ZYLDesign::gold;
  look.dotSize = compact ? 8 : 18;
  look.font = ZYLDesign::font(compact ? 10 : 22, ZYLFontWeight::medium, textSize);
  look.spacing = compact ? 6 : 10;
  look.horizontalPadding = compact ? 12 : 20;
  look.height = compact ? 30 : 50;
  return look;
}

}  // namespace zyl::ui
