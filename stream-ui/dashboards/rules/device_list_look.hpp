#pragma once
// What the device list shows of a presentation: the search line, the empty
// state or the cards in the coordinator's order, and which card is the
// selected one. Texts come from the current language when asked.
#include <optional>
#include <string>
#include <vector>

#include "stream-ui/look/rules/design.hpp"
#include "stream-ui/presentation/dashboard_presentation.hpp"

namespace zyl::ui {

struct ZYLDeviceListCard {
  ZYLDevicePresentation device;
  bool selected = false;
};

struct ZYLDeviceListLook {
  bool searching = false;                    // the header's state
  std::optional<std::string> searchMessage;  // verbatim
  bool empty = true;
  bool emptySpinner = false;  // only while searching with nothing found
  std::string emptyText;
  std::vector<ZYLDeviceListCard> cards;  // in the presentation's order
};

struct ZYLDeviceListMeasures {
  double spacing = 8;
  double emptySpacing = 10;
  double cardSpacing = 8;
  double cardPadding = 2;
};

// A card is selected exactly when `selectedDeviceID` is present and equal
// to its id; an id naming no listed device selects nothing.
bool isSelectedDevice(const std::optional<std::string>& selectedDeviceID, const ZYLDevicePresentation& device);

ZYLDeviceListLook deviceListLook(const ZYLDashboardPresentation& presentation);

ZYLFontSpec searchMessageFont(ZYLTextSize textSize = kDefaultTextSize);
ZYLFontSpec emptyStateFont(ZYLTextSize textSize = kDefaultTextSize);

}  // namespace zyl::ui
