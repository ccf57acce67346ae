#pragma once
// What one device card shows for a device and whether it is the selected
// one: the tile, its icon, the state line, the badges, the trailing mark,
// the opacity and whether a tap acts. Texts come from the current language
// when asked; the card's measures are fixed.
#include <string>
#include <string_view>
#include <vector>

#include "stream-ui/look/rules/design.hpp"
#include "stream-ui/presentation/device_presentation.hpp"

namespace zyl::ui {

// A resource image (drawn in its own colours) or a system symbol in `color`.
struct ZYLCardImage {
  enum class Kind : std::uint8_t { resource, symbol };
  Kind kind = Kind::resource;
  std::string_view name;
  double size = 0;  // the symbol's point size; a resource image fits its frame
  ZYLFontWeight weight = ZYLFontWeight::regular;
  ZYLColor color = ZYLDesign::white;
  friend bool operator==(const ZYLCardImage&, const ZYLCardImage&) = default;
};

enum class ZYLDeviceCardMark : std::uint8_t { none, spinner, checkmark };

struct ZYLDeviceCardLook {
  ZYLColor tileFill;
  ZYLCardImage icon;
  std::string name;
  std::string stateText;
  ZYLColor stateColor;
  // After the name, in this order: the game store's mark, then the gamepad.
  std::vector<ZYLCardImage> badges;
  ZYLDeviceCardMark mark = ZYLDeviceCardMark::none;
  ZYLColor markColor = ZYLDesign::gold;
  bool ring = false;  // the gold selection ring
  double opacity = 1;
  bool tappable = false;
  std::string accessibleName;
};

struct ZYLDeviceCardMeasures {
  double tileSide = 44;
  double tileRadius = 10;
  double imageInset = 8;
  double symbolSize = 24;
  double rowSpacing = 10;
  double badgeSpacing = 5;
  double steamBadgeSide = 17;
  double checkmarkSize = 20;
  double spacerMinimum = 4;
  double padding = 10;
  double height = 67;
  double cornerRadius = 12;
  double ringWidth = 2;
};

inline constexpr ZYLColor kDeviceTileBlue{0x34, 0x78, 0xF6};
inline constexpr double kOfflineCardOpacity = 0.58;

// The resource image of a platform; empty for `unknown`, which shows the
// "desktopcomputer" symbol instead.
std::string_view platformImageName(ZYLDevicePlatform platform);
// The state line: an online device's detail unchanged, else the state's
// own words ("Offline" in both languages).
std::string deviceStateText(const ZYLDevicePresentation& device);

ZYLDeviceCardLook deviceCardLook(const ZYLDevicePresentation& device, bool selected);

ZYLFontSpec deviceNameFont(ZYLTextSize textSize = kDefaultTextSize);
ZYLFontSpec deviceStateFont(ZYLTextSize textSize = kDefaultTextSize);

}  // namespace zyl::ui
