#include <gtest/gtest.h>

#include <string>

#include "platform/json.hpp"
#include "stream-ui/look/rules/device_card_look.hpp"
#include "stream-ui/look/rules/section_header_look.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"

namespace zyl::ui {
namespace {

using platform::Json;

class DeviceCardLooks : public ::testing::Test {
 protected:
  void language(bool indonesian) { language_.store(Json(indonesian ? "indonesian" : "english")); }

  static ZYLDevicePresentation device(ZYLDeviceState state, ZYLDevicePlatform platform = ZYLDevicePlatform::windows,
                                      bool steam = false, bool gamepad = false) {
    return {"id-1", "Studio PC", "192.168.1.20 · Desktop", platform, state, steam, gamepad};
  }

 private:
  test::ClientLanguage language_;
};

TEST_F(DeviceCardLooks, StateSelectionAndLanguageTable) {
  using Mark = ZYLDeviceCardMark;
  const ZYLColor white = ZYLDesign::white;
  const ZYLColor gold = ZYLDesign::gold;
  const struct {
    ZYLDeviceState state;
    bool selected;
    bool indonesian;
    std::string text;
    ZYLColor textColor;
    Mark mark;
    double opacity;
    bool tappable;
  } cases[] = {
      {ZYLDeviceState::online, false, false, "192.168.1.20 · Desktop", white, Mark::none, 1, true},
      {ZYLDeviceState::online, true, true, "192.168.1.20 · Desktop", white, Mark::checkmark, 1, true},
      {ZYLDeviceState::busy, false, false, "Busy", gold, Mark::none, 1, false},
      {ZYLDeviceState::busy, true, true, "Sibuk", gold, Mark::checkmark, 1, false},
      {ZYLDeviceState::offline, false, false, "Offline", gold, Mark::none, 0.58, false},
      {ZYLDeviceState::offline, true, true, "Offline", gold, Mark::checkmark, 0.58, false},
      {ZYLDeviceState::connecting, false, false, "Connecting", gold, Mark::spinner, 1, false},
      // The spinner wins over the selection's check mark.
      {ZYLDeviceState::connecting, true, true, "Menghubungkan", gold, Mark::spinner, 1, false},
  };
  for (const auto& entry : cases) {
    language(entry.indonesian);
    const auto look = deviceCardLook(device(entry.state), entry.selected);
    SCOPED_TRACE(entry.text + (entry.selected ? " selected" : ""));
    EXPECT_EQ(look.stateText, entry.text);
    EXPECT_EQ(look.stateColor, entry.textColor);
    EXPECT_EQ(look.mark, entry.mark);
    EXPECT_EQ(look.markColor, gold);
    EXPECT_DOUBLE_EQ(look.opacity, entry.opacity);
    EXPECT_EQ(look.tappable, entry.tappable);
    EXPECT_EQ(look.ring, entry.selected);
    EXPECT_EQ(look.tileFill, entry.selected ? gold : kDeviceTileBlue);
    EXPECT_EQ(look.accessibleName, "Studio PC, " + entry.text);
  }
}

TEST_F(DeviceCardLooks, PlatformIconsAndTheUnknownSymbol) {
  language(false);
  const struct {
    ZYLDevicePlatform platform;
    std::string_view image;
  } resources[] = {
      {ZYLDevicePlatform::windows, "tv_windows"},
      {ZYLDevicePlatform::macOS, "tv_apple"},
      {ZYLDevicePlatform::linux, "tv_linux"},
      {ZYLDevicePlatform::android, "tv_android"},
  };
  for (const auto& entry : resources) {
    for (const bool selected : {false, true}) {
      const auto icon = deviceCardLook(device(ZYLDeviceState::online, entry.platform), selected).icon;
      EXPECT_EQ(icon.kind, ZYLCardImage::Kind::resource);
      EXPECT_EQ(icon.name, entry.image);
    }
  }
  for (const bool selected : {false, true}) {
    const auto icon = deviceCardLook(device(ZYLDeviceState::online, ZYLDevicePlatform::unknown), selected).icon;
    EXPECT_EQ(icon, (ZYLCardImage{ZYLCardImage::Kind::symbol, "desktopcomputer", 24, ZYLFontWeight::medium,
                                  selected ? ZYLDesign::ink : ZYLDesign::white}));
  }
  EXPECT_EQ(deviceCardLook(device(ZYLDeviceState::online, ZYLDevicePlatform::unknown), false).tileFill,
            (ZYLColor{0x34, 0x78, 0xF6}));
}

TEST_F(DeviceCardLooks, BadgesFollowSupportInStoreThenGamepadOrder) {
  language(false);
  const struct {
    bool steam;
    bool gamepad;
    std::vector<std::string_view> names;
  } cases[] = {
      {false, false, {}},
      {true, false, {"tv_steam"}},
      {false, true, {"gamecontroller"}},
      {true, true, {"tv_steam", "gamecontroller"}},
  };
  for (const auto& entry : cases) {
    const auto look = deviceCardLook(device(ZYLDeviceState::online, ZYLDevicePlatform::linux, entry.steam, entry.gamepad),
                                     false);
    std::vector<std::string_view> names;
    for (const auto& badge : look.badges) names.push_back(badge.name);
    EXPECT_EQ(names, entry.names);
  }
  const auto both = deviceCardLook(device(ZYLDeviceState::online, ZYLDevicePlatform::linux, true, true), false);
  EXPECT_EQ(both.badges[0].kind, ZYLCardImage::Kind::resource);
  EXPECT_EQ(both.badges[0].size, 17);
  EXPECT_EQ(both.badges[1].kind, ZYLCardImage::Kind::symbol);
  EXPECT_EQ(both.badges[1].color, ZYLDesign::white);
}

TEST_F(DeviceCardLooks, FontsOfTheCardAndTheHeader) {
  EXPECT_EQ(deviceNameFont(), (ZYLFontSpec{"Outfit-Bold", 20}));
  EXPECT_EQ(deviceStateFont(), (ZYLFontSpec{"Outfit-Medium", 16}));
  EXPECT_EQ(sectionHeadingFont(), (ZYLFontSpec{"Outfit-Medium", 12}));
  EXPECT_EQ(refreshButtonFont(), (ZYLFontSpec{"Outfit-Medium", 13}));
}

TEST_F(DeviceCardLooks, RefreshButtonWhileSearchingAndNot) {
  language(false);
  const auto idle = refreshButtonLook(false);
  EXPECT_FALSE(idle.spinner);
  EXPECT_EQ(idle.symbol, "arrow.clockwise");
  EXPECT_EQ(idle.text, "Refresh");
  EXPECT_TRUE(idle.enabled);
  language(true);
  const auto searching = refreshButtonLook(true);
  EXPECT_TRUE(searching.spinner);
  EXPECT_TRUE(searching.symbol.empty());
  EXPECT_EQ(searching.text, "Cari ulang");
  EXPECT_FALSE(searching.enabled);
}

TEST(SectionHeaderFit, SideBySideOnlyWhenHeadingGapAndButtonFit) {
  const struct {
    double title;
    double button;
    double offered;
    bool fits;
  } cases[] = {
      {200, 100, 308, true},   // exactly the 8-point gap
      {200, 100, 307.9, false},
      {200, 100, 600, true},
      {0, 100, 108, true},
      {200, 100, 0, false},
      {600, 100, 400, false},  // a long heading stacks
      {200, 130, 330, false},  // a wider (Indonesian) button stacks sooner
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(headerFits(entry.title, entry.button, entry.offered), entry.fits)
        << entry.title << " + " << entry.button << " in " << entry.offered;
  }
}

}  // namespace
}  // namespace zyl::ui
