/*
 * Checks the input settings page as data: its sections, the list of connected controllers, the
 * deadzone slider, the link to the gamepad test and the edits to the draft. The fixture's page()
 * passes the draft, capabilities and controllers to the settings, along with a callback that
 * stands in for the gamepad test screen and records what it was given. Tests set the fixture's
 * members and then build a new page. Each edit must cause one write and change one draft key.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/settings/rules/input_settings.hpp"
#include "stream-ui/settings/rules/tests/support/counted_binding.hpp"
#include "stream-ui/settings/rules/tests/support/draft_changes.hpp"
#include "stream-ui/settings/rules/tests/support/page_lookup.hpp"
#include "stream-ui/settings/rules/tests/support/settings_capabilities.hpp"

namespace zyl::ui {
namespace {

using namespace settings;
using Draft = ZYLStreamingSettingsDraft;
using test::findItem;
using test::findSection;

class InputSettings : public ::testing::Test {
 protected:
  void SetUp() override { language(false); }
  void language(bool indonesian) { language_.store(platform::Json(indonesian ? "indonesian" : "english")); }

  // The callback runs while the page is being built, so every call of page() adds an entry to
  // made. The factory it returns yields a null view; tests may check that a destination exists but
  // not open it.
  ZYLSettingsPageModel page() {
    return ZYLInputSettings{draft_.binding(), capabilities_, controllers_,
                            [this](std::vector<ZYLControllerPresentation> list, bool enabled) -> ZYLViewFactory {
                              made.push_back({std::move(list), enabled});
                              return [] { return std::unique_ptr<ZYLView>(); };
                            }}
        .page();
  }

  struct Made {
    std::vector<ZYLControllerPresentation> controllers;
    bool enabled;
  };
  std::vector<Made> made;
  test::ClientLanguage language_;
  test::Counted<Draft> draft_;
  ZYLMobileCapabilities capabilities_ = test::fullCapabilities();
  std::vector<ZYLControllerPresentation> controllers_;
};

TEST_F(InputSettings, TheThreeSectionsInBothLanguages) {
  struct Row {
    bool indonesian;
    std::vector<std::string> titles;
  };
  const Row rows[] = {
      {false, {"Input & Controllers", "Connected controllers", "Controller", "Pointer & touch"}},
      {true, {"Input & Controller", "Controller terhubung", "Controller", "Pointer & sentuh"}},
  };
  for (const auto& row : rows) {
    language(row.indonesian);
    const auto built = page();
    // The page title goes in front of the section titles, so one comparison covers both the texts
    // and the number of sections.
    std::vector<std::string> titles{built.title};
    // A section without a title becomes "?" and fails the comparison visibly, where reading an
    // empty optional could not.
    for (const auto& block : built.blocks) titles.push_back(std::get<Section>(block).title.value_or("?"));
    EXPECT_EQ(titles, row.titles);
    EXPECT_EQ(test::itemIds(*findSection(built, "controller")),
              (std::vector<std::string>{"gamepadTest", "-", "automaticGamepad", "-", "deadzone", "-", "gamepadMouse",
                                        "-", "scrollStick", "-", "swapFaceButtons", "-", "gamepadTouchpad"}));
    EXPECT_EQ(test::itemIds(*findSection(built, "pointer")),
              (std::vector<std::string>{"touchscreenTrackpad", "-", "mouseBackForward", "-", "desktopMouseMode"}));
  }
  language(true);
  EXPECT_EQ(findItem<Picker>(page(), "scrollStick")->choices.labels,
            (std::vector<std::string>{"Tidak ada", "Stick kiri", "Stick kanan"}));
  EXPECT_EQ(findItem<Toggle>(page(), "gamepadTouchpad")->title, "Touchpad gamepad");
}

TEST_F(InputSettings, ConnectedControllersAreAMessageOrOneRowEachWithDividersBetween) {
  // With no controllers the section holds one message row. Otherwise n controllers give n rows and
  // n - 1 dividers, so three make five entries.
  const std::vector<ZYLControllerPresentation> three{
      {"a", "Pad A", "Player 1 · A pressed"}, {"b", "Pad B", "Connected"}, {"c", "Pad C", "Connected"}};
  struct Row {
    std::size_t count;
    std::vector<std::string> ids;
  };
  const Row rows[] = {
      {0, {"noControllers"}},
      {1, {"controller/a"}},
      {3, {"controller/a", "-", "controller/b", "-", "controller/c"}},
  };
  for (const auto& row : rows) {
    // Takes the first count entries of the list. The cast is there because iterator offsets are
    // signed.
    controllers_.assign(three.begin(), three.begin() + static_cast<std::ptrdiff_t>(row.count));
    EXPECT_EQ(test::itemIds(*findSection(page(), "connected")), row.ids) << row.count;
  }
  // The last row of the loop left all three controllers in place, so this page lists them.
  const auto listed = page();
  const auto* first = findItem<RowLabel>(listed, "controller/a");
  EXPECT_EQ(first->title, "Pad A");
  EXPECT_EQ(first->note, "Player 1 · A pressed");
  EXPECT_EQ(first->symbol, "gamecontroller.fill");

  controllers_.clear();
  for (const bool indonesian : {false, true}) {
    language(indonesian);
    const auto empty = page();
    const auto* message = findItem<SectionText>(empty, "noControllers");
    EXPECT_EQ(message->text, indonesian ? "Tidak ada perangkat game controller yang terhubung."
                                        : "No game controller devices are connected.");
    EXPECT_EQ(message->size, 13);
    EXPECT_EQ(message->tone, TextTone::mist);
    EXPECT_EQ(message->verticalPadding, 16);
  }
}

TEST_F(InputSettings, TheDeadzoneReadsInWholePercent) {
  // The percentage is rounded: 0.29 * 100 is slightly below 29 in a double, so cutting it off
  // would show 28%.
  const std::pair<double, const char*> rows[] = {{0, "0%"}, {0.07, "7%"}, {0.29, "29%"}, {0.3, "30%"}};
  for (const auto& [deadzone, text] : rows) {
    draft_.value.deadzone = deadzone;
    const auto built = page();
    const auto* slider = findItem<Slider>(built, "deadzone");
    EXPECT_EQ(slider->valueText, text) << deadzone;
    EXPECT_EQ(slider->range.lower, 0);
    EXPECT_EQ(slider->range.upper, 0.3);
    EXPECT_EQ(slider->step, 0.01);
  }
}

TEST_F(InputSettings, TheGamepadTestIsOfferedEvenWithoutControllerSupport) {
  // Only the support flag is off, while a controller is still listed, so the checks below separate
  // the two inputs.
  capabilities_.supportsGameControllers = false;
  controllers_ = {{"a", "Pad A", "Connected"}};
  const auto built = page();
  const auto* test = findItem<NavigationRow>(built, "gamepadTest");
  EXPECT_EQ(test->title, "Test Gamepad");
  EXPECT_EQ(test->note, "View live buttons, sticks, and triggers");
  EXPECT_EQ(test->symbol, "scope");
  EXPECT_TRUE(test->destination);
  // One page was built, so the callback ran once. The missing support reaches the test screen as
  // enabled = false, and the row itself stays on the page.
  ASSERT_EQ(made.size(), 1u);
  EXPECT_FALSE(made[0].enabled);
  EXPECT_EQ(made[0].controllers, controllers_);
}

TEST_F(InputSettings, EachControlWritesOnlyItsOwnField) {
  struct Edit {
    std::string name;
    std::function<void()> act;
    std::vector<std::string> keys;
  };
  // Makes an edit that writes the opposite of the current value, so it is a real change whichever
  // way the switch starts. The id is a string literal, so the stored pointer stays valid after
  // flip returns.
  const auto flip = [this](const char* id) {
    return [this, id] {
      // Keeps the page in a local, because the toggle found in it is used for both the read and
      // the write.
      const auto built = page();
      const auto* toggle = findItem<Toggle>(built, id);
      toggle->value.set(!toggle->value.get());
    };
  };
  // The two edits that are not switches also pick values away from the defaults: a deadzone of
  // 0.2, inside the range up to 0.3, and scroll choice 0, which is no stick.
  const std::vector<Edit> edits{
      {"automatic", flip("automaticGamepad"), {"automaticGamepad"}},
      {"deadzone", [&] { findItem<Slider>(page(), "deadzone")->value.set(0.2); }, {"deadzone"}},
      {"mouse", flip("gamepadMouse"), {"gamepadMouse"}},
      {"scroll", [&] { findItem<Picker>(page(), "scrollStick")->choices.choose(0); }, {"scrollStick"}},
      {"swap", flip("swapFaceButtons"), {"swapFaceButtons"}},
      {"touchpad", flip("gamepadTouchpad"), {"gamepadTouchpad"}},
      {"trackpad", flip("touchscreenTrackpad"), {"touchscreenTrackpad"}},
      {"back and forward", flip("mouseBackForward"), {"mouseBackForward"}},
      {"desktop mouse", flip("desktopMouseMode"), {"desktopMouseMode"}},
  };
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.name);
    // Starts every edit from a default draft with no writes, the same baseline that changedKeys
    // compares against.
    draft_ = {};
    edit.act();
    EXPECT_EQ(draft_.writes, 1);
    EXPECT_EQ(test::changedKeys(Draft{}, draft_.value), edit.keys);
  }
}

}  // namespace
}  // namespace zyl::ui
