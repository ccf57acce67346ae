/*
 * Maps the action button's enabled flag to a colour pair and sets its title in bold 14.
 */
#include "stream-ui/dashboards/rules/mobile_action_look.hpp"

namespace zyl::ui {

ZYLMobileActionLook mobileActionLook(bool enabled) {
  if (enabled) return {ZYLDesign::ink, ZYLDesign::gold};
  return {ZYLDesign::mist, ZYLDesign::border};
}

ZYLFontSpec mobileActionFont(ZYLTextSize textSize) { return ZYLDesign::font(14, ZYLFontWeight::bold, textSize); }

}  // namespace zyl::ui
