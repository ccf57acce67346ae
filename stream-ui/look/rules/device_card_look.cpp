#include "stream-ui/look/rules/device_card_look.hpp"

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

std::string_view platformImageName(ZYLDevicePlatform platform) {
  switch (platform.value()) {
    case ZYLDevicePlatform::windows:
      return "tv_windows";
    case ZYLDevicePlatform::macOS:
      return "tv_apple";
    case ZYLDevicePlatform::linux:
      return "tv_linux";
    case ZYLDevicePlatform::android:
      return "tv_android";
    case ZYLDevicePlatform::unknown:
      break;
  }
  return {};
}

std::string deviceStateText(const ZYLDevicePresentation& device) {
  switch (device.state()) {
    case ZYLDeviceState::online:
      return device.detail();
    case ZYLDeviceState::busy:
      return ZYLCopy::text("Busy", "Sibuk");
    case ZYLDeviceState::offline:
      return "Offline";
    case ZYLDeviceState::connecting:
      break;
  }
  return ZYLCopy::text("Connecting", "Menghubungkan");
}

ZYLDeviceCardLook deviceCardLook(const ZYLDevicePresentation& device, bool selected) {
  constexpr ZYLDeviceCardMeasures measures{};
  ZYLDeviceCardLook look;
  look.tileFill = selected ? ZYLDesign::gold : kDeviceTileBlue;
  if (const auto image = platformImageName(device.platform()); !image.empty()) {
    look.icon = {ZYLCardImage::Kind::resource, image, 0, ZYLFontWeight::regular, ZYLDesign::white};
  } else {
    look.icon = {ZYLCardImage::Kind::symbol, "desktopcomputer", measures.symbolSize, ZYLFontWeight::medium,
                 selected ? ZYLDesign::ink : ZYLDesign::white};
  }
  look.name = device.name();
  look.stateText = deviceStateText(device);
  const bool online = device.state() == ZYLDeviceState::online;
  look.stateColor = online ? ZYLDesign::white : ZYLDesign::gold;
  if (device.supportsSteam()) {
    look.badges.push_back({ZYLCardImage::Kind::resource, "tv_steam", measures.steamBadgeSide});
  }
  if (device.supportsGamepad()) {
    // No size of its own: it takes the body text's size, in the card's white.
    look.badges.push_back({ZYLCardImage::Kind::symbol, "gamecontroller", kDefaultBodySize});
  }
  if (device.state() == ZYLDeviceState::connecting) {
    look.mark = ZYLDeviceCardMark::spinner;
  } else if (selected) {
    look.mark = ZYLDeviceCardMark::checkmark;
  }
  look.ring = selected;
  look.opacity = device.state() == ZYLDeviceState::offline ? kOfflineCardOpacity : 1;
  look.tappable = online;
  look.accessibleName = device.name() + ", " + look.stateText;
  return look;
}

ZYLFontSpec deviceNameFont(ZYLTextSize textSize) { return ZYLDesign::font(20, ZYLFontWeight::bold, textSize); }
ZYLFontSpec deviceStateFont(ZYLTextSize textSize) { return ZYLDesign::font(16, ZYLFontWeight::medium, textSize); }

}  // namespace zyl::ui
