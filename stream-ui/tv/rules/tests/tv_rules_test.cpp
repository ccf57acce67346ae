/*
 * Checks the rules behind the TV canvas as plain functions, with no widget involved: a button's
 * colours, where focus moves, and the texts and flags of the host panel, promotions and steps. The
 * tests feed in literal values, often from a table of cases, and mostly compare the returned
 * struct whole, so a change in one field shows up. The functions that pick a text read the
 * language from a stored setting, so a test that compares their text sets the language first.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/presentation/tests/support/presentation_fixture.hpp"
#include "stream-ui/tv/rules/impl/tv_button_look.hpp"
#include "stream-ui/tv/rules/impl/tv_canvas_model.hpp"
#include "stream-ui/tv/rules/impl/tv_focus.hpp"

namespace zyl::ui {
namespace {

using platform::Json;

constexpr ZYLColor kInk = ZYLDesign::ink;
constexpr ZYLColor kWhite = ZYLDesign::white;
constexpr ZYLColor kGold = ZYLDesign::gold;
constexpr ZYLColor kCard = ZYLDesign::card;
constexpr ZYLColor kPressed = ZYLDesign::pressed;

// The rows fix an order of precedence. Disabled cancels the gold and pressed looks and gives 0.48;
// among enabled buttons, pressed decides the fill and gives 0.95; only then does focus or gold
// bring the gold fill. The first colour is ink for an enabled button that is focused or gold,
// pressed or not, so a pressed gold one is ink on the pressed colour.
TEST(TVButtonLook, EveryFlagCombinationAsTheStyleTableGivesIt) {
  const struct {
    bool enabled, focused, gold, pressed;
    ZYLTVButtonLook look;
  } cases[] = {
      // The table's rows ("any" written out).
      {true, false, false, false, {kWhite, kCard, kTVClear, 1.0}},
      {true, true, false, false, {kInk, kGold, kWhite, 1.0}},
      {true, true, true, false, {kInk, kGold, kWhite, 1.0}},
      {true, false, true, false, {kInk, kGold, kTVClear, 1.0}},
      {true, false, false, true, {kWhite, kPressed, kTVClear, 0.95}},
      {true, true, false, true, {kInk, kPressed, kWhite, 0.95}},
      {true, false, true, true, {kInk, kPressed, kTVClear, 0.95}},
      {true, true, true, true, {kInk, kPressed, kWhite, 0.95}},
      {false, false, false, false, {kWhite, kCard, kTVClear, 0.48}},
      // A disabled gold button is an ordinary disabled one.
      {false, false, true, false, {kWhite, kCard, kTVClear, 0.48}},
      // The ring follows focus alone.
      {false, true, false, false, {kWhite, kCard, kWhite, 0.48}},
      {false, true, true, false, {kWhite, kCard, kWhite, 0.48}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(testing::Message() << entry.enabled << entry.focused << entry.gold << entry.pressed);
    EXPECT_EQ(tvButtonLook(entry.enabled, entry.focused, entry.gold, entry.pressed), entry.look);
  }
}

TEST(TVFocus, MovesToTheNearestEnabledNeighbourByPosition) {
  // A row of two buttons above a column of cards, as on the canvas.
  const std::vector<ZYLFocusCandidate> items = {
      {{1060, 137, 528, 75}, true},   // 0 settings
      {{1613, 137, 242, 75}, true},   // 1 refresh
      {{1067, 241, 781, 126}, true},  // 2 first card
      {{1067, 393, 781, 126}, false}, // 3 disabled card
      {{1067, 545, 781, 126}, true},  // 4 third card
  };
  const struct {
    std::size_t from;
    ZYLFocusDirection direction;
    std::optional<std::size_t> to;
  } cases[] = {
      // The first card scores lower (133.5 + 2 × 129.5) but lies below, not beyond the right edge.
      {0, ZYLFocusDirection::right, 1},
      {1, ZYLFocusDirection::left, 0},
      {0, ZYLFocusDirection::down, 2},
      {1, ZYLFocusDirection::down, 2},
      {2, ZYLFocusDirection::up, 0},
      {2, ZYLFocusDirection::down, 4},  // the disabled card is skipped
      {4, ZYLFocusDirection::up, 2},
      {0, ZYLFocusDirection::up, std::nullopt},
      {0, ZYLFocusDirection::left, std::nullopt},
      {1, ZYLFocusDirection::right, std::nullopt},
      {4, ZYLFocusDirection::down, std::nullopt},
      {2, ZYLFocusDirection::right, std::nullopt},  // refresh's centre is above the card, not beside it
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(testing::Message() << entry.from << " " << static_cast<int>(entry.direction));
    // The starting rectangle is in the list too, so these rows also show that an element is not
    // returned as its own target.
    EXPECT_EQ(nextFocus(items[entry.from].rect, items, entry.direction), entry.to);
  }
}

// Both candidates lie beyond the right edge, so the score alone decides. Moving the nearer one
// from 120 to 90 across takes its score from 340 to 280, to the other side of the rival's 300.
TEST(TVFocus, DistanceAcrossCountsTwiceAlong) {
  // Right: 300 along and 0 across beats 100 along and 120 across (340).
  const ZYLStageRect from{0, 0, 10, 10};
  const std::vector<ZYLFocusCandidate> items = {{{100, 120, 10, 10}, true}, {{300, 0, 10, 10}, true}};
  EXPECT_EQ(nextFocus(from, items, ZYLFocusDirection::right), 1U);
  // 100 along and 90 across (280) wins over 300.
  const std::vector<ZYLFocusCandidate> closer = {{{100, 90, 10, 10}, true}, {{300, 0, 10, 10}, true}};
  EXPECT_EQ(nextFocus(from, closer, ZYLFocusDirection::right), 0U);
}

// Height is compared before the left position: in the first list the element at x 50 loses because
// it sits at y 300, and of the two at y 100 the one at x 100 wins. Disabled elements are passed
// over even in the top-left corner.
TEST(TVFocus, FirstFocusIsTheTopMostThenLeftMostEnabledElement) {
  const std::vector<ZYLFocusCandidate> row = {
      {{600, 100, 10, 10}, true}, {{100, 100, 10, 10}, true}, {{50, 300, 10, 10}, true}};
  EXPECT_EQ(firstFocus(row), 1U);
  const std::vector<ZYLFocusCandidate> leftDisabled = {
      {{600, 100, 10, 10}, true}, {{100, 100, 10, 10}, false}, {{0, 0, 10, 10}, false}};
  EXPECT_EQ(firstFocus(leftDisabled), 0U);
  const std::vector<ZYLFocusCandidate> none = {{{0, 0, 10, 10}, false}};
  EXPECT_EQ(firstFocus(none), std::nullopt);
}

// Holds the language setting that currentPromotion, tvSteps and hostPanelModel read instead of
// taking an argument.
class TVCanvasModel : public ::testing::Test {
 protected:
  void language(bool indonesian) { language_.store(Json(indonesian ? "indonesian" : "english")); }
  test::ClientLanguage language_;
};

// Name and id both come from the one argument and the rest is fixed. An empty id is allowed, and
// the selection test needs one.
ZYLDevicePresentation host(std::string id, ZYLDeviceState state = ZYLDeviceState::online) {
  return {id, "Host " + id, "detail", ZYLDevicePlatform::windows, state, false, false};
}

// tvPromotions takes the language as an argument, while currentPromotion reads the setting and
// wraps its index by the number of pairs: of five pairs, 7 gives pair 2 and 5 gives pair 0.
TEST_F(TVCanvasModel, PromotionsAreFivePairsInEachLanguageAndTheIndexWraps) {
  const auto english = tvPromotions(false);
  const auto indonesian = tvPromotions(true);
  ASSERT_EQ(english.size(), 5U);
  ASSERT_EQ(indonesian.size(), 5U);
  EXPECT_EQ(english[0], (ZYLTVPromotion{"STEAM GAMES ON THE BIG SCREEN", "Play your PC Steam library directly on your TV."}));
  EXPECT_EQ(indonesian[4],
            (ZYLTVPromotion{"PC DI MANA SAJA", "Mainkan dan kendalikan PC melalui TV dalam jaringan yang sama."}));
  language(false);
  EXPECT_EQ(currentPromotion(7), english[2]);
  EXPECT_EQ(currentPromotion(5), english[0]);
  language(true);
  EXPECT_EQ(currentPromotion(3), indonesian[3]);
}

TEST_F(TVCanvasModel, TheScrollHintComesWithTheFourthHost) {
  // 3 and 4 sit on either side of the limit, and 0 is the count that brings the empty state.
  for (const std::size_t count : {0U, 1U, 3U, 4U, 9U}) {
    auto presentation = test::PresentationFixture().record();
    presentation.devices.clear();
    for (std::size_t at = 0; at < count; ++at) presentation.devices.push_back(host(std::to_string(at)));
    SCOPED_TRACE(count);
    const auto model = hostPanelModel(presentation);
    EXPECT_EQ(model.cards.size(), count);
    EXPECT_EQ(model.scrollHint, count >= 4);
    EXPECT_EQ(model.empty.has_value(), count == 0);
  }
}

// An absent selection and an empty one differ: with none, no card is marked, not even the one
// whose id is empty, while a selection of "" marks exactly that card. An id that is not in the
// list marks nothing.
TEST_F(TVCanvasModel, ACardIsSelectedOnlyWhenTheSelectionIsPresentAndEqual) {
  const struct {
    std::optional<std::string> selection;
    std::vector<bool> selected;  // for the ids "", "a", "b"
  } cases[] = {
      {std::nullopt, {false, false, false}},
      {"", {true, false, false}},
      {"a", {false, true, false}},
      {"gone", {false, false, false}},
  };
  for (const auto& entry : cases) {
    auto presentation = test::PresentationFixture().record();
    presentation.devices = {host(""), host("a"), host("b")};
    presentation.selectedDeviceID = entry.selection;
    SCOPED_TRACE(entry.selection.value_or("(none)"));
    const auto model = hostPanelModel(presentation);
    ASSERT_EQ(model.cards.size(), 3U);
    for (std::size_t at = 0; at < 3; ++at) EXPECT_EQ(model.cards[at].selected, entry.selected[at]) << at;
  }
}

// A search gives the empty state a white title with no second line; without one the title is gold
// and the download line follows. The refresh button is enabled exactly when no search runs and
// shows its spinner otherwise.
TEST_F(TVCanvasModel, SearchingDecidesTheEmptyStateAndTheRefreshButton) {
  const std::string site = ZYL_CLIENT_DOWNLOAD_SITE;
  const struct {
    bool indonesian, searching;
    ZYLTVEmptyState empty;
  } cases[] = {
      {false, true, {true, "Searching for devices\u2026", kWhite, std::nullopt}},
      {true, true, {true, "Mencari perangkat\u2026", kWhite, std::nullopt}},
      {false, false, {false, "No devices found", kGold, "Download Host for Windows, macOS, or Linux from " + site + "."}},
      {true, false, {false, "Belum ada perangkat ditemukan", kGold, "Unduh Host untuk Windows, macOS, atau Linux dari " + site + "."}},
  };
  for (const auto& entry : cases) {
    language(entry.indonesian);
    auto presentation = test::PresentationFixture().record();
    presentation.devices.clear();
    presentation.searching = entry.searching;
    SCOPED_TRACE(entry.empty.title);
    const auto model = hostPanelModel(presentation);
    ASSERT_TRUE(model.empty);
    EXPECT_EQ(*model.empty, entry.empty);
    EXPECT_EQ(model.refreshEnabled, !entry.searching);
    EXPECT_EQ(model.refreshSpinner, entry.searching);
  }
  // With hosts listed the button follows searching just the same.
  auto listed = test::PresentationFixture().withDevices().record();
  listed.searching = true;
  EXPECT_FALSE(hostPanelModel(listed).refreshEnabled);
  EXPECT_FALSE(hostPanelModel(listed).empty);
}

TEST_F(TVCanvasModel, TheSiteIsTheBuildSettingAndStepOnesDetail) {
  EXPECT_EQ(tvDownloadSite(), ZYL_CLIENT_DOWNLOAD_SITE);
  EXPECT_EQ(tvDownloadSite().find_first_of(" /:"), std::string::npos);  // a host name, nothing more
  for (const bool indonesian : {false, true}) {
    language(indonesian);
    const auto steps = tvSteps();
    ASSERT_EQ(steps.size(), 3U);
    EXPECT_EQ(steps[0], (ZYLTVStepText{"01", "Download Host", tvDownloadSite()}));
    EXPECT_EQ(steps[1], (ZYLTVStepText{"02", indonesian ? "Satu jaringan" : "One network", "Wi-Fi / LAN"}));
    EXPECT_EQ(steps[2].detail, indonesian ? "PERANGKAT AKTIF DI JARINGAN" : "ACTIVE DEVICES ON THE NETWORK");
  }
}

TEST_F(TVCanvasModel, TheHeaderLineJoinsLabelAndVersionWithABullet) {
  auto presentation = test::PresentationFixture().record();
  presentation.networkLabel = "192.168.1.20";
  presentation.version = "1.4.0";
  // The bullet is written as its UTF-8 bytes with a space on each side; the v is added by the
  // function and is not part of the version field.
  EXPECT_EQ(tvHeaderLine(presentation), "192.168.1.20 \xE2\x80\xA2 v1.4.0");
}

// The flag says whether the name is a symbol's or an image's, so the two have to be read together.
TEST(TVPlatformMark, FourImagesAndASymbolForUnknown) {
  const struct {
    ZYLDevicePlatform platform;
    ZYLTVPlatformMark mark;
  } cases[] = {
      {ZYLDevicePlatform::windows, {"tv_windows", false}}, {ZYLDevicePlatform::macOS, {"tv_apple", false}},
      {ZYLDevicePlatform::linux, {"tv_linux", false}},     {ZYLDevicePlatform::android, {"tv_android", false}},
      {ZYLDevicePlatform::unknown, {"desktopcomputer", true}},
  };
  for (const auto& entry : cases) EXPECT_EQ(tvPlatformMark(entry.platform), entry.mark) << entry.mark.name;
}

}  // namespace
}  // namespace zyl::ui
