/*
 * Turns a dashboard presentation into the plain values a device list draws, marking as selected
 * the cards whose id matches, and picks the fonts for its two small texts.
 */
#include "stream-ui/dashboards/rules/device_list_look.hpp"

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

bool isSelectedDevice(const std::optional<std::string>& selectedDeviceID, const ZYLDevicePresentation& device) {
  return selectedDeviceID && *selectedDeviceID == device.id();
}

ZYLDeviceListLook deviceListLook(const ZYLDashboardPresentation& presentation) {
  ZYLDeviceListLook look;
  look.searching = presentation.searching;
  look.searchMessage = presentation.searchMessage;
  look.empty = presentation.devices.empty();
  look.emptySpinner = look.empty && presentation.searching;
  // Filled in even when devices are listed, so it has meaning only while `empty` holds.
  look.emptyText = presentation.searching ? ZYLCopy::searching() : ZYLCopy::noDevices();
  for (const auto& device : presentation.devices) {
    // Each card is judged alone, so devices sharing the selected id are both selected.
    look.cards.push_back({device, isSelectedDevice(presentation.selectedDeviceID, device)});
  }
  return look;
}

ZYLFontSpec searchMessageFont(ZYLTextSize textSize) { return ZYLDesign::font(10, ZYLFontWeight::regular, textSize); }
ZYLFontSpec emptyStateFont(ZYLTextSize textSize) { return ZYLDesign::font(13, ZYLFontWeight::regular, textSize); }

}  // namespace zyl::ui
