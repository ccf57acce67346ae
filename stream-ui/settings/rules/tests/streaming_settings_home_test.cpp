/*
 * Tests ZYLStreamingSettingsHome, the page that lists the streaming categories and offers apply,
 * reset and discard. The draft lives outside the screen and is reached through a binding, while
 * the screen keeps its own applied copy; the buttons follow from comparing the two and from what
 * the capabilities support. Reset and discard change the draft alone, once their alert is
 * confirmed, and apply hands the draft to the owner and makes it the applied copy. A page shows
 * the state at the time it was built, so the tests build a new one after each change.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/settings/rules/camera_settings.hpp"
#include "stream-ui/settings/rules/input_settings.hpp"
#include "stream-ui/settings/rules/streaming_settings_home.hpp"
#include "stream-ui/settings/rules/tests/support/counted_binding.hpp"
#include "stream-ui/settings/rules/tests/support/draft_changes.hpp"
#include "stream-ui/settings/rules/tests/support/page_lookup.hpp"
#include "stream-ui/settings/rules/tests/support/settings_capabilities.hpp"

namespace zyl::ui {
namespace {

using namespace settings;
using Draft = ZYLStreamingSettingsDraft;
using test::findItem;

// What the home's buttons show: Apply's state, then the text buttons' ids.
struct Buttons {
  bool applyEnabled;
  std::vector<std::string> ids;
  friend bool operator==(const Buttons&, const Buttons&) = default;
};

// Lets GoogleTest print a failed comparison as words, for example "apply off, reset, discard". It
// must stay in the same namespace as Buttons to be found.
std::ostream& operator<<(std::ostream& out, const Buttons& buttons) {
  out << (buttons.applyEnabled ? "apply on" : "apply off");
  for (const auto& id : buttons.ids) out << ", " << id;
  return out;
}

// Returns a reference into the page, so the page has to outlive it. A page without a second block,
// or with another kind of block there, throws instead of giving a wrong result.
const ButtonStack& stackOf(const ZYLSettingsPageModel& page) { return std::get<ButtonStack>(page.blocks.at(1)); }

Buttons buttonsOf(const ZYLSettingsPageModel& page) {
  const auto& stack = stackOf(page);
  Buttons buttons{stack.primary.enabled, {}};
  for (const auto& button : stack.buttons) buttons.ids.push_back(button.id);
  return buttons;
}

// Three states cover the page. Reset is offered in each, discard only when the draft differs from
// the applied copy, and apply only when that difference is also supported. An unsupported edit can
// therefore still be discarded.
const Buttons kNoChanges{false, {"reset"}};
const Buttons kUnsupported{false, {"reset", "discard"}};
const Buttons kSupported{true, {"reset", "discard"}};

class StreamingSettingsHome : public ::testing::Test {
 protected:
  void SetUp() override { language(false); }
  void language(bool indonesian) { language_.store(platform::Json(indonesian ? "indonesian" : "english")); }

  // The applied copy is passed in separately from the draft, so a test can open the screen with
  // the two already apart. The inputs are listed by position and must keep the order of the
  // struct's members.
  std::shared_ptr<ZYLStreamingSettingsHome> home(Draft applied) {
    ZYLStreamingSettingsHomeInputs inputs{draft_.binding(), capabilities_, {}, [] {}, "Idle", {}, [] {},
                                          [](const ZYLTrustedDevicePresentation&) {},
                                          [this](const Draft& d) { appliedByOwner.push_back(d); }};
    auto made = std::make_shared<ZYLStreamingSettingsHome>(std::move(inputs), applied);
    // Counts how often the screen asks to be drawn again.
    made->changed = [this] { ++redraws; };
    return made;
  }
  // Presses the alert's button with `title`.
  static void press(ZYLStreamingSettingsHome& screen, const std::string& title) {
    // Fetches the alert anew for each press, so the screen must have asked beforehand. A missing
    // alert or an unknown title fails the test and presses nothing.
    const auto alert = screen.alert();
    ASSERT_TRUE(alert.has_value());
    for (const auto& button : alert->buttons) {
      if (button.title == title) return button.action();
    }
    ADD_FAILURE() << "no button " << title;
  }

  test::ClientLanguage language_;
  // Starts with the default settings. The screen's binding leads here, so a value assigned
  // directly in a test is seen by a screen that already exists.
  test::Counted<Draft> draft_;
  // Starts from full capabilities; a test that needs a limit sets it before it makes the screen.
  ZYLMobileCapabilities capabilities_ = test::fullCapabilities();
  std::vector<Draft> appliedByOwner;
  int redraws = 0;
};

TEST_F(StreamingSettingsHome, FiveCategoryRowsThenTheActionsInBothLanguages) {
  struct Row {
    const char* id;
    const char* english;
    const char* indonesian;
    const char* noteEnglish;
    const char* noteIndonesian;
    const char* symbol;
  };
  const std::vector<Row> rows{
      {"video", "Video", "Video", "Resolution, frame rate, bitrate, HDR, codec",
       "Resolusi, frame rate, bitrate, HDR, codec", "display"},
      {"audio", "Audio", "Audio", "Channels, equalizer, computer audio", "Channel, equalizer, audio komputer",
       "speaker.wave.2"},
      {"input", "Input & Controllers", "Input & Controller", "Game controllers, pointer, touch",
       "Game controller, pointer, sentuh", "gamecontroller"},
      {"display", "Display", "Tampilan", "Picture in Picture, range, overlays", "Picture in Picture, rentang, overlay",
       "rectangle.inset.filled"},
      {"camera", "Camera", "Kamera", "Camera sharing and trusted computers", "Berbagi kamera dan komputer tepercaya",
       "camera"},
  };
  for (const bool indonesian : {false, true}) {
    SCOPED_TRACE(indonesian ? "Indonesian" : "English");
    language(indonesian);
    // One edit is needed for the discard button to appear, since the checks further down expect
    // two text buttons.
    draft_.value.hdr = true;
    const auto page = home(Draft())->page();
    EXPECT_EQ(page.title, indonesian ? "Pengaturan streaming" : "Streaming settings");
    ASSERT_EQ(page.blocks.size(), 2u);
    const auto& section = std::get<Section>(page.blocks[0]);
    EXPECT_EQ(section.title, std::nullopt);
    EXPECT_EQ(test::itemIds(section), (std::vector<std::string>{"video", "-", "audio", "-", "input", "-", "display",
                                                                "-", "camera"}));
    for (const auto& row : rows) {
      const auto* item = findItem<NavigationRow>(page, row.id);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->title, indonesian ? row.indonesian : row.english);
      EXPECT_EQ(item->note, indonesian ? row.noteIndonesian : row.noteEnglish);
      EXPECT_EQ(item->symbol, row.symbol);
    }
    const auto& stack = stackOf(page);
    EXPECT_EQ(stack.spacing, 10);
    EXPECT_EQ(stack.primary.title, indonesian ? "Terapkan perubahan" : "Apply changes");
    EXPECT_EQ(stack.primary.symbol, "checkmark");
    ASSERT_EQ(stack.buttons.size(), 2u);
    EXPECT_EQ(stack.buttons[0].title, indonesian ? "Reset ke default" : "Reset to defaults");
    EXPECT_EQ(stack.buttons[0].tone, TextTone::gold);
    EXPECT_EQ(stack.buttons[1].title, indonesian ? "Buang perubahan" : "Discard changes");
    EXPECT_EQ(stack.buttons[1].tone, TextTone::mist);
  }
}

TEST_F(StreamingSettingsHome, ApplyAndDiscardFollowTheDraftAgainstTheAppliedCopy) {
  // With these two limits, 240 fps and HDR become edits that the device cannot support.
  capabilities_.maximumFramesPerSecond = 60;
  capabilities_.supportsHDR = false;
  struct Case {
    const char* name;
    std::function<void(Draft&)> edit;
    Buttons shown;
  };
  // The frame rate is judged twice: 240 exceeds the maximum of 60 even when unlocked, and 45 lies
  // under it but is still refused. 2 Mbps is refused with automatic bitrate off. Setting 30 and
  // then 60 again equals the default, so it counts as no edit.
  const std::vector<Case> cases{
      {"no edits", [](Draft&) {}, kNoChanges},
      {"30 fps", [](Draft& d) { d.framesPerSecond = 30; }, kSupported},
      {"changed back", [](Draft& d) { d.framesPerSecond = 30;
         d.framesPerSecond = 60; }, kNoChanges},
      {"unlocked 240 fps", [](Draft& d) { d.unlockFrameRate = true;
         d.framesPerSecond = 240; }, kUnsupported},
      {"HDR without HDR", [](Draft& d) { d.hdr = true; }, kUnsupported},
      {"a cap under 3 Mbps", [](Draft& d) { d.automaticBitrate = false;
         d.bitrateMbps = 2; }, kUnsupported},
      {"an invalid frame rate", [](Draft& d) { d.framesPerSecond = 45; }, kUnsupported},
      {"swapped face buttons", [](Draft& d) { d.swapFaceButtons = true; }, kSupported},
  };
  for (const auto& sample : cases) {
    SCOPED_TRACE(sample.name);
    draft_.value = Draft();
    auto screen = home(Draft());
    // The edit comes after the screen was made, so page() has to read the draft through the
    // binding each time.
    sample.edit(draft_.value);
    EXPECT_EQ(buttonsOf(screen->page()), sample.shown);
    // Discard is the second id, so two ids must go together with hasChanges, whether or not the
    // edit is supported.
    EXPECT_EQ(screen->hasChanges(), sample.shown.ids.size() == 2);
  }
}

TEST_F(StreamingSettingsHome, UnchangedVideoSettingsInForceAreNotJudgedAgain) {
  // 240 fps was applied (the owner let it through); a change elsewhere can still be applied.
  Draft inForce;
  inForce.unlockFrameRate = true;
  inForce.framesPerSecond = 240;
  // Puts the 240 fps already in force above what the device now supports.
  capabilities_.maximumFramesPerSecond = 60;
  draft_.value = inForce;
  auto screen = home(inForce);
  EXPECT_EQ(buttonsOf(screen->page()), kNoChanges);
  // Only this field differs from the applied copy, so apply is on although 240 fps is still in the
  // draft. The same frame rate as a new edit is refused in the table above.
  draft_.value.showLatency = true;
  EXPECT_EQ(buttonsOf(screen->page()), kSupported);
}

TEST_F(StreamingSettingsHome, ResetPutsTheDefaultsIntoTheDraftOnly) {
  // The defaults applied already: nothing to apply after a reset.
  auto screen = home(Draft());
  screen->askReset();
  EXPECT_TRUE(screen->showReset());
  ASSERT_TRUE(screen->alert().has_value());
  EXPECT_EQ(screen->alert()->title, "Reset streaming settings?");
  EXPECT_EQ(screen->alert()->message, "All streaming options will return to their defaults. Apply to save them.");
  press(*screen, "Reset");
  EXPECT_FALSE(screen->showReset());
  EXPECT_EQ(draft_.value, Draft());
  EXPECT_EQ(buttonsOf(screen->page()), kNoChanges);

  // From changed settings: the defaults wait in the draft, applied untouched.
  Draft applied;
  // Three different states are needed from here on: the defaults, this applied copy, and a draft
  // with one more edit on top. Only then can the checks tell which of them a button restored.
  applied.resolution = ZYLResolution::p720;
  applied.showLatency = true;
  draft_.value = applied;
  draft_.value.stretchVideo = true;
  screen = home(applied);
  screen->askReset();
  press(*screen, "Cancel");
  EXPECT_FALSE(screen->showReset());
  // Cancel lowers the flag and leaves the draft as it was.
  EXPECT_TRUE(draft_.value.stretchVideo);
  screen->askReset();
  press(*screen, "Reset");
  EXPECT_EQ(draft_.value, Draft());
  // Reset does not touch the applied copy. The defaults in the draft now differ from it, which is
  // why apply becomes available, and the owner hears nothing until it is pressed.
  EXPECT_EQ(screen->applied(), applied);
  EXPECT_EQ(buttonsOf(screen->page()), kSupported);
  EXPECT_TRUE(appliedByOwner.empty());
}

TEST_F(StreamingSettingsHome, DiscardRestoresFieldsEditedOnSeveralScreens) {
  Draft applied;
  applied.deadzone = 0.1;
  applied.cameraLens = ZYLCameraLens::front;
  draft_.value = applied;
  auto screen = home(applied);
  // The same binding is given to the other screens below, so their edits all land in the one draft
  // that this home compares and restores.
  const auto binding = screen->inputs().draft;

  // Video through the draft binding, input and camera through their screens.
  fieldBinding(binding, &Draft::resolution).set(ZYLResolution::p1440);
  fieldBinding(binding, &Draft::framesPerSecond).set(30);
  // The input screen is a temporary and is gone after this line. The page's controls still work
  // because they write through the draft binding.
  const auto input = ZYLInputSettings{binding, capabilities_, {}, {}}.page();
  findItem<Toggle>(input, "swapFaceButtons")->value.set(true);
  findItem<Slider>(input, "deadzone")->value.set(0.25);
  const auto camera = ZYLCameraSettings{binding, capabilities_, "Idle", {}}.page();
  ASSERT_TRUE(findItem<Picker>(camera, "cameraLens")->choices.choose(1));
  findItem<Toggle>(camera, "automaticCameraBitrate")->value.set(false);
  // The keys come in a fixed order, not in the order of editing: deadzone was set after
  // swapFaceButtons but is listed before it.
  EXPECT_EQ(test::changedKeys(applied, draft_.value),
            (std::vector<std::string>{"resolution", "framesPerSecond", "deadzone", "swapFaceButtons", "cameraLens",
                                      "automaticCameraBitrate"}));
  // Compares the ids alone, so this check leaves open whether apply is enabled for this mix of
  // edits.
  EXPECT_EQ(buttonsOf(screen->page()).ids, kSupported.ids);

  // The screen was made in English. The alert takes its wording when alert() is called, so the
  // switch already shows in it.
  language(true);
  screen->askDiscard();
  ASSERT_TRUE(screen->alert().has_value());
  EXPECT_EQ(screen->alert()->title, "Buang perubahan yang belum disimpan?");
  EXPECT_EQ(screen->alert()->message, "Pengaturan akan kembali ke nilai yang terakhir diterapkan.");
  press(*screen, "Batal");
  EXPECT_FALSE(screen->showDiscard());
  EXPECT_NE(draft_.value, applied);
  screen->askDiscard();
  press(*screen, "Buang");
  EXPECT_FALSE(screen->showDiscard());
  // One discard brings back the whole record, whichever screen a field was edited on.
  EXPECT_EQ(draft_.value, applied);
  EXPECT_EQ(buttonsOf(screen->page()), kNoChanges);
  EXPECT_TRUE(appliedByOwner.empty());
}

TEST_F(StreamingSettingsHome, ApplyHandsTheDraftOverOnceAndMakesItTheAppliedCopy) {
  auto screen = home(Draft());
  draft_.value.framesPerSecond = 30;
  draft_.value.equalizer = true;
  // A copy for the comparisons below, as the draft itself changes again at the end.
  const Draft edited = draft_.value;
  const auto page = screen->page();
  // Runs the button of a page that is kept, so that the same button can be pressed again once it
  // is out of date.
  stackOf(page).primary.action();
  ASSERT_EQ(appliedByOwner.size(), 1u);
  EXPECT_EQ(appliedByOwner[0], edited);
  EXPECT_EQ(screen->applied(), edited);
  EXPECT_EQ(buttonsOf(screen->page()), kNoChanges);
  // The same stale button again: nothing left to apply.
  stackOf(page).primary.action();
  // The action checks for changes when it is pressed and does not go by the enabled flag of the
  // old page, which still says true.
  EXPECT_EQ(appliedByOwner.size(), 1u);
  // Back to the value before the apply is a change now.
  draft_.value.framesPerSecond = 60;
  // The applied copy is now at 30, so 60 is an edit even though the screen was opened with it.
  EXPECT_EQ(buttonsOf(screen->page()), kSupported);
}

TEST_F(StreamingSettingsHome, TheButtonsAskAndEveryAlertButtonClearsItsFlag) {
  // Without an edit there would be no discard button, and buttons[1] below would not exist.
  draft_.value.showLatency = true;
  auto screen = home(Draft());
  const auto page = screen->page();
  EXPECT_FALSE(screen->alert().has_value());
  stackOf(page).buttons[0].action();
  EXPECT_TRUE(screen->showReset());
  EXPECT_EQ(screen->alert()->buttons.size(), 2u);
  EXPECT_EQ(screen->alert()->buttons[0].role, AlertRole::cancel);
  EXPECT_EQ(screen->alert()->buttons[1].role, AlertRole::destructive);
  // Closes the alert without pressing a button. The flag has to fall here too, or the alert would
  // still be shown.
  screen->dismissAlert();
  EXPECT_FALSE(screen->alert().has_value());
  // This page was built before the first alert, and its buttons still act on the live screen.
  stackOf(page).buttons[1].action();
  EXPECT_TRUE(screen->showDiscard());
  EXPECT_EQ(screen->alert()->title, "Discard unsaved changes?");
  EXPECT_EQ(screen->alert()->buttons[1].title, "Discard");
  screen->dismissAlert();
  EXPECT_FALSE(screen->showDiscard());
  EXPECT_TRUE(draft_.value.showLatency);
  // Two questions and two dismissals, each of which has to ask for a redraw. More redraws than
  // that are allowed.
  EXPECT_GE(redraws, 4);
}

}  // namespace
}  // namespace zyl::ui
