/*
 * Runs DisplayModeCoordinator against a FakeDisplayService that holds the displays, their modes
 * and an ordered log of the switches asked of it. The fixture starts one display at 1920×1080; its
 * tests call apply and finish, then compare the current mode and the log, which also reveals
 * switches that cancel each other out. The last test sets up its own fake and checks the summary
 * text word for word.
 */
#include "stream-host/engine/display-modes/display_mode_coordinator.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/display/fake_display_service.hpp"

namespace zyl::host {
namespace {

using platform::DisplayMode;
using platform::FakeDisplayService;
using Switches = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

constexpr std::uint32_t kDisplay = 4;
// The first three modes are 16:9 and k1200 is 16:10, so a 16:9 request never picks k1200. All run
// at 60 Hz, which leaves the size alone to decide.
const DisplayMode k1080{10, 1920, 1080, 60};
const DisplayMode k720{11, 1280, 720, 60};
const DisplayMode k900{12, 1600, 900, 60};
const DisplayMode k1200{13, 1920, 1200, 60};

StreamProfile matching(std::int64_t width, std::int64_t height, bool restore = true) {
  StreamProfile profile;
  profile.width = width;
  profile.height = height;
  profile.fps = 60;
  profile.source.mode = StreamSourceMode::display;
  profile.source.displayID = kDisplay;
  profile.displayConfiguration = StreamDisplayConfiguration::matchStream;
  profile.restoreDisplayAfterStreaming = restore;
  return profile;
}

// Nothing means the call did not throw. Only DomainFailure is caught; any other exception escapes
// and fails the test.
std::optional<platform::DomainError> displayErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const platform::DomainFailure& failure) {
    return failure.error();
  }
  return std::nullopt;
}

class DisplayModeCoordinatorOnFake : public testing::Test {
 protected:
  void SetUp() override {
    auto display = FakeDisplayService::active(kDisplay, 0, 0, 1920, 1080);
    // The current mode is also in the list below, so a request for 1920×1080 resolves to the id
    // already in use.
    display.mode = k1080;
    displays->set({display});
    displays->setModes(kDisplay, {k1080, k720, k900, k1200});
  }
  // Both optionals are dereferenced unchecked, so the display must be set and have a mode.
  std::uint32_t current() { return displays->display(kDisplay)->mode->id; }

  // Declared before the coordinator because members are initialized in order and the coordinator
  // is built from this pointer. Sharing it lets a test change the display behind the coordinator's
  // back.
  std::shared_ptr<FakeDisplayService> displays = std::make_shared<FakeDisplayService>();
  DisplayModeCoordinator coordinator{displays};
};

TEST_F(DisplayModeCoordinatorOnFake, SwitchesAndRestoresWhenTheProfileAsks) {
  coordinator.apply(matching(1280, 720));
  EXPECT_EQ(current(), k720.id);
  EXPECT_EQ(displays->display(kDisplay)->bounds.width, 1280);
  coordinator.finish(false);
  EXPECT_EQ(current(), k1080.id);
  coordinator.finish(true);  // forgotten: nothing more happens
  EXPECT_EQ(displays->modeSwitches(), (Switches{{kDisplay, k720.id}, {kDisplay, k1080.id}}));
}

TEST_F(DisplayModeCoordinatorOnFake, ARegionSourceSwitchesTooOtherSourcesOnlyRestore) {
  StreamProfile region = matching(1600, 900);
  region.source.mode = StreamSourceMode::region;
  coordinator.apply(region);
  EXPECT_EQ(current(), k900.id);

  // The window round undoes the region's switch; the application round finds nothing left to undo.
  // The restore flag of false in these profiles has no effect, since apply forces the restore.
  for (const auto mode : {StreamSourceMode::window, StreamSourceMode::application}) {
    StreamProfile other = matching(1280, 720, false);
    other.source.mode = mode;
    coordinator.apply(other);
    EXPECT_EQ(current(), k1080.id);
  }
  StreamProfile keeping = matching(1280, 720);
  keeping.displayConfiguration = StreamDisplayConfiguration::keepCurrent;
  coordinator.apply(keeping);
  // The three profiles after the region one add a single switch between them, the way back to
  // k1080.
  EXPECT_EQ(displays->modeSwitches(), (Switches{{kDisplay, k900.id}, {kDisplay, k1080.id}}));
}

TEST_F(DisplayModeCoordinatorOnFake, TheCurrentModeChosenAgainRecordsNothing) {
  // The wanted mode is already current, so apply returns before storing a state and finish has
  // nothing to undo.
  coordinator.apply(matching(1920, 1080));
  coordinator.finish(true);
  EXPECT_TRUE(displays->modeSwitches().empty());

  // An earlier switch stays what it was.
  coordinator.apply(matching(1280, 720, false));
  // k720 is current by now, so this apply returns early and the stored flag stays false despite
  // the true passed here.
  coordinator.apply(matching(1280, 720, true));
  coordinator.finish(false);
  EXPECT_EQ(current(), k720.id) << "the first switch did not ask to be restored";
}

TEST_F(DisplayModeCoordinatorOnFake, ASecondSwitchRestoresTheFirstAndKeepsTheUsersMode) {
  coordinator.apply(matching(1280, 720));
  coordinator.apply(matching(1600, 900));
  // The second apply goes back to k1080 before switching to k900, so k1080 rather than k720 is
  // remembered as the original.
  EXPECT_EQ(displays->modeSwitches(), (Switches{{kDisplay, k720.id}, {kDisplay, k1080.id}, {kDisplay, k900.id}}));
  coordinator.finish(false);
  EXPECT_EQ(current(), k1080.id) << "the mode from before the first stream comes back";
}

TEST_F(DisplayModeCoordinatorOnFake, FinishWithoutRestoreForgets) {
  coordinator.apply(matching(1280, 720, false));
  coordinator.finish(false);
  EXPECT_EQ(current(), k720.id);
  // The unforced finish already dropped the state, so even a forced one cannot bring k1080 back.
  coordinator.finish(true);
  EXPECT_EQ(current(), k720.id);
  EXPECT_EQ(displays->modeSwitches().size(), 1u);
}

TEST_F(DisplayModeCoordinatorOnFake, AModeTheUserChoseMeanwhileStays) {
  coordinator.apply(matching(1280, 720));
  // Calling the service directly bypasses the coordinator, whose state still names k720 as
  // applied. finish sees k1200 current instead and leaves it; the two logged switches are apply's
  // and this one.
  ASSERT_EQ(displays->setMode(kDisplay, k1200.id), platform::DisplayService::kModeSwitched);  // the user
  coordinator.finish(true);
  EXPECT_EQ(current(), k1200.id);
  EXPECT_EQ(displays->modeSwitches().size(), 2u);
}

TEST_F(DisplayModeCoordinatorOnFake, FailuresCarryTheirTextsAndRecordNothing) {
  StreamProfile unknownDisplay = matching(1280, 720);
  // An id the fake was never given, so the display cannot be looked up.
  unknownDisplay.source.displayID = kDisplay + 1;
  EXPECT_EQ(displayErrorOf([&] { coordinator.apply(unknownDisplay); }),
            (platform::DomainError{"ZYLDisplayMode", 1, "Mode display sumber tidak dapat dibaca"}));

  // 1024×768 has the aspect 1.333, far from the fixture's 1.778 and 1.6, so no candidate remains.
  StreamProfile squareish = matching(1024, 768);
  EXPECT_EQ(displayErrorOf([&] { coordinator.apply(squareish); }),
            (platform::DomainError{"ZYLDisplayMode", 1,
                                   "Tidak ada mode display aman dengan rasio dan refresh yang diminta"}));

  // The fake answers switches with 3 until told otherwise, and that number must show up in the
  // error text.
  displays->answerModeSwitches(3);
  EXPECT_EQ(displayErrorOf([&] { coordinator.apply(matching(1280, 720)); }),
            (platform::DomainError{"ZYLDisplayMode", 1, "Linux menolak perubahan mode display (3)"}));
  displays->answerModeSwitches(platform::DisplayService::kModeSwitched);
  coordinator.finish(true);
  // The log holds refused attempts too, so its single entry is the refused switch and finish added
  // none.
  EXPECT_EQ(displays->modeSwitches(), (Switches{{kDisplay, k720.id}})) << "a refused switch is not restored";
}

TEST_F(DisplayModeCoordinatorOnFake, ModesOfADisplayWithoutCurrentModeAreUnreadable) {
  auto inactive = FakeDisplayService::active(kDisplay, 0, 0, 1920, 1080);
  inactive.active = false;
  // The display is still known but has no mode, which reaches the second empty case of currentMode
  // rather than the unknown display.
  inactive.mode.reset();
  displays->set({inactive});
  EXPECT_EQ(displayErrorOf([&] { coordinator.apply(matching(1280, 720)); })->description,
            "Mode display sumber tidak dapat dibaca");
  EXPECT_EQ(coordinator.diagnosticSummary(std::nullopt, kDisplay), "Display modes unavailable");
}

TEST(DisplayModeSummary, DescribesTheModesAndTheChoice) {
  auto displays = std::make_shared<FakeDisplayService>();
  auto display = FakeDisplayService::active(kDisplay, 0, 0, 1920, 1080);
  display.mode = DisplayMode{1, 1920, 1080, 59.94};
  displays->set({display});
  // Mode 2 differs from mode 1 only in being unusable: it counts towards the ten modes but not the
  // nine, and is not listed.
  std::vector<DisplayMode> modes{{1, 1920, 1080, 59.94}, {2, 1920, 1080, 59.94, false}};
  // Ids 3 to 10 run from 1040×585 to 1600×900, all 16:9. Id 10 has no rate and is the ninth usable
  // mode, so it falls outside the eight printed.
  for (std::uint32_t id = 3; id <= 10; ++id) modes.push_back({id, 800 + 80 * id, 450 + 45 * id, id == 10 ? 0.0 : 120});
  displays->setModes(kDisplay, modes);
  const DisplayModeCoordinator coordinator(displays);

  const std::string modeList =
      "1920×1080@59.94, 1040×585@120.00, 1120×630@120.00, 1200×675@120.00, 1280×720@120.00, 1360×765@120.00, "
      "1440×810@120.00, 1520×855@120.00";
  EXPECT_EQ(coordinator.diagnosticSummary(std::nullopt, kDisplay),
            "Current 1920×1080 @ 59.94 Hz; 9/10 desktop-safe modes; " + modeList);

  StreamProfile profile = matching(1280, 720);
  profile.source.mode = StreamSourceMode::window;  // not considered here
  // 999 is no display of the fake; the result shows that the profile's display takes precedence.
  // Id 6 is exactly 1280×720 and is selected.
  EXPECT_EQ(coordinator.diagnosticSummary(profile, 999),
            "Current 1920×1080 @ 59.94 Hz; 9/10 desktop-safe modes; selected 1280×720 @ 120.00 Hz; " + modeList);

  profile.width = 1600;
  profile.height = 900;
  profile.displayRefreshPolicy = StreamDisplayRefreshPolicy::matchStreamFPS;
  // No mode exceeds 120 Hz, so at 240 fps even the exact 1600×900 is dropped.
  profile.fps = 240;
  EXPECT_EQ(coordinator.diagnosticSummary(profile, 999),
            "Current 1920×1080 @ 59.94 Hz; 9/10 desktop-safe modes; unavailable: no safe same-aspect mode meets the "
            "refresh requirement; " +
                modeList);

  profile.displayConfiguration = StreamDisplayConfiguration::keepCurrent;
  EXPECT_EQ(coordinator.diagnosticSummary(profile, 999),
            "Current 1920×1080 @ 59.94 Hz; 9/10 desktop-safe modes; " + modeList);

  // A current mode without a rate prints as "variable".
  display.mode = DisplayMode{10, 1600, 900, 0};
  displays->set({display});
  EXPECT_EQ(coordinator.diagnosticSummary(std::nullopt, kDisplay),
            "Current 1600×900 @ variable Hz; 9/10 desktop-safe modes; " + modeList);
  EXPECT_EQ(coordinator.diagnosticSummary(std::nullopt, kDisplay + 1), "Display modes unavailable");
}

}  // namespace
}  // namespace zyl::host
