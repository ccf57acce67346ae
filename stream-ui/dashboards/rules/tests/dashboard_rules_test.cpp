/*
 * Checks the dashboard rules as plain values, with no widget built. The column tests feed offered
 * widths through the two width functions and compare them with worked results, and the button test
 * reads both colour pairs. The device list tests take a presentation from the fixture, change a
 * few fields and inspect the look that comes back. Texts follow the stored client language, so
 * those tests set it before asking for a look.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/dashboards/rules/dashboard_columns.hpp"
#include "stream-ui/dashboards/rules/device_list_look.hpp"
#include "stream-ui/dashboards/rules/mobile_action_look.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/presentation/tests/support/presentation_fixture.hpp"

namespace zyl::ui {
namespace {

using platform::Json;

// The paddings take 48 and the gap 32, and the rest is split 5 to 4. An offer of 548 leaves 468,
// which gives 468 * 1.25 / 2.25 = 260 on the left and 208 on the right. When nothing is left, both
// widths are zero and not negative.
TEST(DashboardColumns, SideBySideWidthsFromTheOfferedWidth) {
  const struct {
    double offered;
    double left;
    double right;
  } cases[] = {
      {1048, 968 * 1.25 / 2.25, 968 / 2.25},  // about 537.8 and 430.2
      {548, 260, 208},
      {113, 33 * 1.25 / 2.25, 33 / 2.25},     // W = 113 - 48 - 32
      {80, 0, 0},                              // nothing left after the gap
      {10, 0, 0},                              // narrower than the paddings
      {0, 0, 0},
  };
  for (const auto& entry : cases) {
    const auto columns = sideBySideColumns(entry.offered);
    EXPECT_NEAR(columns.left, entry.left, 1e-9) << entry.offered;
    EXPECT_NEAR(columns.right, entry.right, 1e-9) << entry.offered;
    EXPECT_GE(columns.left, 0);
    EXPECT_GE(columns.right, 0);
  }
  EXPECT_NEAR(sideBySideColumns(1048).left, 537.8, 0.05);
  EXPECT_NEAR(sideBySideColumns(1048).right, 430.2, 0.05);
}

// The paddings take 32 before the cap applies: 632 is the narrowest offer that reaches 600, 631
// gives 599, and 10 gives 0 instead of -22.
TEST(DashboardColumns, StackedWidthIsCappedAt600) {
  const struct {
    double offered;
    double width;
  } cases[] = {{700, 600}, {632, 600}, {631, 599}, {400, 368}, {32, 0}, {10, 0}};
  for (const auto& entry : cases) EXPECT_DOUBLE_EQ(stackedWidth(entry.offered), entry.width) << entry.offered;
}

TEST(MobileActionLooks, ColoursFollowEnabled) {
  const auto on = mobileActionLook(true);
  EXPECT_EQ(on.foreground, ZYLDesign::ink);
  EXPECT_EQ(on.plate, ZYLDesign::gold);
  const auto off = mobileActionLook(false);
  EXPECT_EQ(off.foreground, ZYLDesign::mist);
  EXPECT_EQ(off.plate, ZYLDesign::border);
  EXPECT_EQ(mobileActionFont(), (ZYLFontSpec{"Outfit-Bold", 14}));
}

class DeviceListLooks : public ::testing::Test {
 protected:
  // Must run before deviceListLook(), which copies the text of the moment into the look.
  void language(bool indonesian) { language_.store(Json(indonesian ? "indonesian" : "english")); }

 private:
  test::ClientLanguage language_;
};

TEST_F(DeviceListLooks, EmptyStateBySearchingAndLanguage) {
  const struct {
    bool searching;
    bool indonesian;
    bool spinner;
    std::string text;
  } cases[] = {
      {true, false, true, "Searching for devices\u2026"},
      {true, true, true, "Mencari perangkat\u2026"},
      {false, false, false, "No devices found"},
      {false, true, false, "Belum ada perangkat ditemukan"},
  };
  for (const auto& entry : cases) {
    language(entry.indonesian);
    auto presentation = test::PresentationFixture().record();
    presentation.searching = entry.searching;
    const auto look = deviceListLook(presentation);
    EXPECT_TRUE(look.empty);
    EXPECT_EQ(look.emptySpinner, entry.spinner) << entry.text;
    EXPECT_EQ(look.emptyText, entry.text);
    EXPECT_EQ(look.searching, entry.searching);
  }
}

TEST_F(DeviceListLooks, CardsKeepTheOrderAndSelectOnlyAListedId) {
  language(false);
  auto presentation = test::PresentationFixture().withDevices().record();
  presentation.searching = true;
  presentation.searchMessage = "Scanning 192.168.1.0/24";
  // Reversed so that the cards have to follow the presentation and not the fixture's own order.
  std::reverse(presentation.devices.begin(), presentation.devices.end());
  // Writes a look as its ids in card order, with a star after each selected one, so a single
  // comparison covers both order and selection.
  const auto ids = [](const ZYLDeviceListLook& look) {
    std::vector<std::string> out;
    for (const auto& card : look.cards) out.push_back(card.device.id() + (card.selected ? "*" : ""));
    return out;
  };
  std::vector<std::string> plain;
  for (const auto& device : presentation.devices) plain.push_back(device.id());

  const struct {
    std::optional<std::string> selected;
    // An unknown id and an empty but present id leave the cards unselected, just as no selection
    // does.
    int selectedIndex;  // -1: none
  } cases[] = {{std::nullopt, -1}, {presentation.devices[1].id(), 1}, {"no-such-device", -1}, {"", -1}};
  for (const auto& entry : cases) {
    presentation.selectedDeviceID = entry.selected;
    const auto look = deviceListLook(presentation);
    auto expected = plain;
    if (entry.selectedIndex >= 0) expected[entry.selectedIndex] += "*";
    EXPECT_EQ(ids(look), expected);
    EXPECT_FALSE(look.empty);
    EXPECT_FALSE(look.emptySpinner);  // only the header shows the search
    EXPECT_EQ(look.searchMessage, "Scanning 192.168.1.0/24");
  }
}

// Selection goes by id and not by position, so the copy at the end is selected together with the
// front card.
TEST_F(DeviceListLooks, DuplicateIdsStillGiveOneCardEach) {
  language(false);
  auto presentation = test::PresentationFixture().withDevices().record();
  presentation.devices.push_back(presentation.devices.front());
  presentation.selectedDeviceID = presentation.devices.front().id();
  const auto look = deviceListLook(presentation);
  ASSERT_EQ(look.cards.size(), presentation.devices.size());
  EXPECT_TRUE(look.cards.front().selected);
  EXPECT_TRUE(look.cards.back().selected);
}

}  // namespace
}  // namespace zyl::ui
