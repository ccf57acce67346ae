/*
 * Turns the four flags into label, plate, ring and opacity in one pass and keeps no state.
 */
#include "stream-ui/tv/rules/impl/tv_button_look.hpp"

namespace zyl::ui {

ZYLTVButtonLook tvButtonLook(bool enabled, bool focused, bool gold, bool pressed) {
  const bool highlighted = enabled && (focused || gold);
  ZYLTVButtonLook look;
  look.label = highlighted ? ZYLDesign::ink : ZYLDesign::white;
  // Pressed wins over highlighted, even when disabled: that gives the pressed plate at opacity
  // 0.48.
  look.plate = pressed ? ZYLDesign::pressed : highlighted ? ZYLDesign::gold : ZYLDesign::card;
  look.ring = focused ? ZYLDesign::white : kTVClear;
  look.opacity = !enabled ? 0.48 : pressed ? 0.95 : 1.0;
  return look;
}

}  // namespace zyl::ui
