// The gamepad test screen's model over a recording tester on the test main
// queue and clock, and once over an SDL virtual controller through the
// runtime's own test calls.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/gamepad/sdl_gamepad_system.hpp"
#include "platform/gamepad/tests/support/virtual_controller.hpp"
#include "platform/json.hpp"
#include "platform/main_queue.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/settings/rules/gamepad_test_screen.hpp"
#include "stream-ui/settings/rules/tests/support/page_lookup.hpp"

namespace zyl::ui {
namespace {

using namespace std::chrono_literals;
using View = ZYLGamepadTestView;

// The name follows from the id, so pad("1") is listed as "Pad 1".
ZYLControllerPresentation pad(const std::string& id) { return {id, "Pad " + id, "Connected"}; }

// Fields not set here keep their defaults, so a reading from the view can be compared with this
// one as a whole.
ZYLControllerTestReading readingOf(const std::string& name, bool haptics = true) {
  ZYLControllerTestReading reading;
  reading.name = name;
  reading.supportsHaptics = haptics;
  return reading;
}

// Answers readings from `present` (else none) and vibrations from the
// answers the test gives, in order, each when the test releases it.
struct RecordingTester {
  std::vector<std::string> reads;
  std::vector<std::string> vibrations;
  std::map<std::string, ZYLControllerTestReading> present;
  // Entry i belongs to vibration i. Entries are never removed, so a test can answer them out of
  // order by index.
  std::vector<platform::OneShot<bool>> pending;

  // Both callbacks hold a pointer to this recorder, which must therefore outlive the view that
  // uses them.
  ZYLControllerTester tester() {
    return {[this](const std::string& id) {
              reads.push_back(id);
              // Uses find, because operator[] would insert an empty reading for an absent id and
              // make the pad look present.
              const auto found = present.find(id);
              return found != present.end() ? found->second : readingOf("No controller", false);
            },
            [this](const std::string& id) {
              vibrations.push_back(id);
              pending.emplace_back();
              // Passes the shot by value, since a later emplace_back may move the vector's
              // elements while the coroutine is still waiting. The test calls give() on the stored
              // one, and the waiting copy receives it.
              return answer(pending.back());
            }};
  }
  static platform::MainTask<bool> answer(platform::OneShot<bool> shot) { co_return co_await shot; }
};

class GamepadTestModel : public ::testing::Test {
 protected:
  void SetUp() override { language.store(platform::Json("english")); }
  std::shared_ptr<View> make(std::vector<ZYLControllerPresentation> controllers, bool enabled = true) {
    auto view = View::make(std::move(controllers), enabled, recording.tester());
    view->changed = [this] { ++changes; };
    return view;
  }
  // Moves time in steps of 1 ms and runs the queue after each, so a loop that waits 33 ms wakes on
  // time and can set its next wait from there. One large jump would not give it those moments
  // between.
  void pass(platform::Nanoseconds duration) {
    for (platform::Nanoseconds step{}; step < duration; step += 1ms) {
      clock.advance(1ms);
      queue.runPending();
    }
  }

  // The clock and queue come first, so they are built before the other members and destroyed after
  // them.
  platform::ScopedTestClock clock;
  platform::TestMainQueue queue;
  test::ClientLanguage language;
  RecordingTester recording;
  int changes = 0;
};

// appeared() is never called here, so nothing is selected although a pad is listed, and the
// reading is the translated placeholder. The language has to be stored before the view is made.
TEST_F(GamepadTestModel, StartsWithNoControllerReadAndNoMessage) {
  language.store(platform::Json("indonesian"));
  const auto view = make({pad("1")});
  EXPECT_EQ(view->selectedID(), "");
  EXPECT_EQ(view->reading(), readingOf("Tidak ada controller", false));
  EXPECT_EQ(view->vibrationMessage(), "");
  EXPECT_EQ(view->buttonsNote(), "Tidak ada tombol ditekan");
}

// The enabled flag decides only what the page shows. Selection and reading go on behind the empty
// state.
TEST_F(GamepadTestModel, DisabledWithTwoPadsShowsTheEmptyStateYetReadsTheFirst) {
  recording.present["1"] = readingOf("Pad one");
  const auto view = make({pad("1"), pad("2")}, false);
  view->appeared();
  queue.runPending();
  EXPECT_TRUE(view->showsEmptyState());
  EXPECT_EQ(view->selectedID(), "1");
  EXPECT_EQ(recording.reads, (std::vector<std::string>{"1"}));
  EXPECT_EQ(view->reading().name, "Pad one");
}

TEST_F(GamepadTestModel, WithoutPadsNothingIsSelectedOrRead) {
  const auto view = make({});
  view->appeared();
  // 200 ms covers six periods of 33 ms, long enough for a reading loop to show itself.
  pass(200ms);
  EXPECT_TRUE(view->showsEmptyState());
  EXPECT_EQ(view->selectedID(), "");
  EXPECT_TRUE(recording.reads.empty());
}

TEST_F(GamepadTestModel, ReadsAtOnceThenEvery33MillisecondsUntilTheScreenGoes) {
  const auto view = make({pad("1")});
  view->appeared();
  queue.runPending();
  pass(330ms);
  // One reading at the start and ten more at 33, 66 and so on up to 330 ms.
  EXPECT_EQ(recording.reads.size(), 11u);
  view->disappeared();
  pass(200ms);
  EXPECT_EQ(recording.reads.size(), 11u) << "no reading after leaving";
}

TEST_F(GamepadTestModel, PickingAnotherPadReadsItAtOnce) {
  const auto view = make({pad("1"), pad("2")});
  view->appeared();
  queue.runPending();
  // Stops in the middle of the first pad's wait, whose next reading would be due at 33 ms.
  pass(10ms);
  view->select("2");
  queue.runPending();
  EXPECT_EQ(recording.reads, (std::vector<std::string>{"1", "2"}));
  pass(33ms);
  EXPECT_EQ(recording.reads.back(), "2");
  // The second pad is read at 10 ms and again at 43 ms. Had the first loop gone on, its reading at
  // 33 ms would make the count four.
  EXPECT_EQ(recording.reads.size(), 3u) << "the first pad's loop ended";
}

TEST_F(GamepadTestModel, AGonePadReadsNoneUntilTheListMovesTheSelection) {
  recording.present["1"] = readingOf("Pad one");
  recording.present["2"] = readingOf("Pad two");
  const auto view = make({pad("1"), pad("2")});
  view->appeared();
  queue.runPending();
  EXPECT_TRUE(view->vibrationEnabled());
  // The tester now answers "No controller" for this id, though the view's list still has the pad.
  // The reading changes and vibration is disabled, but the selection waits for apply().
  recording.present.erase("1");
  pass(33ms);
  EXPECT_EQ(view->reading().name, "No controller");
  EXPECT_FALSE(view->vibrationEnabled());

  // The selected id is missing from the new list, so the selection moves to the remaining pad and
  // its reading follows. An empty list then clears the selection.
  view->apply({pad("2")});
  queue.runPending();
  EXPECT_EQ(view->selectedID(), "2");
  EXPECT_EQ(view->reading().name, "Pad two");
  view->apply({});
  queue.runPending();
  EXPECT_EQ(view->selectedID(), "");
  EXPECT_FALSE(view->vibrationEnabled());
}

TEST_F(GamepadTestModel, AVibrationShowsSendingThenItsResult) {
  struct Row {
    bool played;
    const char* message;
  };
  const Row rows[] = {{true, "Vibration sent. Confirm it was felt on the selected controller."},
                      {false, "Vibration is unavailable for this controller."}};
  const auto view = make({pad("1")});
  view->appeared();
  queue.runPending();
  for (const auto& row : rows) {
    view->testVibration();
    EXPECT_EQ(view->vibrationMessage(), "Sending vibration\u2026") << "at once";
    // The request reaches the tester only when the queue runs. Before that, pending has no entry
    // for this press and back() would be wrong or undefined.
    queue.runPending();
    recording.pending.back().give(row.played);
    // Runs the queue again so that the waiting coroutine resumes and writes the result.
    queue.runPending();
    EXPECT_EQ(view->vibrationMessage(), row.message);
  }
  EXPECT_EQ(recording.vibrations, (std::vector<std::string>{"1", "1"}));
}

TEST_F(GamepadTestModel, OfTwoPressesTheLastToFinishWritesAndAClosedScreenNothing) {
  auto view = make({pad("1"), pad("2")});
  view->appeared();
  queue.runPending();
  view->testVibration();
  view->select("2");  // the test takes the selection as it is when it runs
  queue.runPending();
  view->testVibration();
  queue.runPending();
  EXPECT_EQ(recording.vibrations, (std::vector<std::string>{"2", "2"}));
  // Answers the second press first with false, then the first press with true. The older press
  // finishes last, so its success message is the one that stays.
  recording.pending[1].give(false);
  queue.runPending();
  recording.pending[0].give(true);
  queue.runPending();
  EXPECT_EQ(view->vibrationMessage(), "Vibration sent. Confirm it was felt on the selected controller.");

  view->testVibration();
  queue.runPending();
  // Releases the view while its third request is still waiting; the answer below then arrives
  // after the screen has closed.
  view.reset();
  recording.pending[2].give(true);
  queue.runPending();  // dropped: no crash, nothing to write to
}

TEST_F(GamepadTestModel, ThePageIsTheEmptyStateOrThePickerLiveInputAndButton) {
  using namespace settings;
  // A pad is listed, yet the disabled flag alone is enough for the empty state.
  const auto disabled = make({pad("1")}, false);
  auto page = disabled->page();
  EXPECT_EQ(page.title, "Test Gamepad");
  ASSERT_EQ(page.blocks.size(), 1u);
  EXPECT_EQ(std::get<EmptyState>(page.blocks[0]).title, "No controller connected");

  ZYLControllerTestReading held = readingOf("Pad one");
  held.activeButtons = {"A", "L1"};
  held.leftX = -1;
  held.leftY = 1;
  held.rightTrigger = 0.427F;
  recording.present["1"] = held;
  // The third controller repeats id "1" under another name. The picker must list the id once, or
  // one selection would match two choices.
  const auto view = make({pad("1"), pad("2"), {"1", "Same id", "Connected"}});
  view->appeared();
  queue.runPending();
  page = view->page();
  ASSERT_EQ(page.blocks.size(), 3u) << "no message yet";
  const auto* picker = test::findItem<Picker>(page, "controller");
  EXPECT_EQ(picker->choices.labels, (std::vector<std::string>{"Pad 1", "Pad 2"})) << "a repeated id once, first label";
  EXPECT_EQ(picker->choices.selected, 0u);
  // A divider follows the reading row only; the four meters stand together without any.
  EXPECT_EQ(test::itemIds(*test::findSection(page, "live")),
            (std::vector<std::string>{"reading", "-", "leftStick", "rightStick", "leftTrigger", "rightTrigger"}));
  const auto* row = test::findItem<RowLabel>(page, "reading");
  EXPECT_EQ(row->title, "Pad one");
  EXPECT_EQ(row->note, "A \u00b7 L1");
  EXPECT_EQ(test::findItem<Meter>(page, "leftStick")->valueText, "X -1.00 \u00b7 Y +1.00");
  const auto* trigger = test::findItem<Meter>(page, "rightTrigger");
  EXPECT_EQ(trigger->valueText, "42%");
  // The text drops the fraction of a percent, 42.7 to "42%", while the meter's fill keeps the
  // unrounded value.
  EXPECT_FLOAT_EQ(static_cast<float>(*trigger->fraction), 0.427F);
  const auto& button = std::get<PrimaryButton>(page.blocks[2]);
  EXPECT_TRUE(button.enabled);

  // Choosing in a page built earlier acts on the live view at once. The picker and button point
  // into page, so both are used before page is replaced below.
  picker->choices.choose(1);
  EXPECT_EQ(view->selectedID(), "2");
  button.action();
  page = view->page();
  // The queue has not run since the press, so the fourth block is the "sending" message that is
  // set immediately.
  ASSERT_EQ(page.blocks.size(), 4u);
  const auto& message = std::get<Text>(page.blocks[3]);
  EXPECT_EQ(message.text, "Sending vibration\u2026");
  EXPECT_EQ(message.tone, TextTone::mist);
  EXPECT_EQ(message.size, 12);
}

TEST(GamepadTestTexts, SticksWithSignAndTwoDecimalsAndTriggersTruncated) {
  EXPECT_EQ(View::axisText(0, 0), "X +0.00 \u00b7 Y +0.00");
  EXPECT_EQ(View::axisText(-1, 1), "X -1.00 \u00b7 Y +1.00");
  // 0.125 is exact in binary, so it is a true tie between 0.12 and 0.13 and goes to the even
  // digit.
  EXPECT_EQ(View::axisText(0.125F, -0.5F), "X +0.12 \u00b7 Y -0.50");
  // Triggers are cut to whole percent, so 0.999 stays at "99%" and only a full pull reads "100%".
  const std::pair<float, const char*> triggers[] = {{0, "0%"}, {0.427F, "42%"}, {0.999F, "99%"}, {1, "100%"}};
  for (const auto& [value, text] : triggers) EXPECT_EQ(View::triggerText(value), text) << value;
}

// The product's tester: the runtime's calls over SDL's pads.
TEST_F(GamepadTestModel, AVirtualPadReadsThroughTheRuntime) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  // The dummy video driver is set in the environment first, because SDL reads that variable when
  // video starts.
  const auto system = platform::gamepad::sdlGamepadSystem();
  using namespace platform::gamepad::testing;
  VirtualController virtualPad(kMicrosoft, kXboxOne, "Virtual Xbox One");
  ASSERT_TRUE(virtualPad.attached()) << SDL_GetError();
  system->update();
  // The id the runtime knows a pad by is "sdl:" and SDL's number for it, for example "sdl:0".
  // Another form would not match the virtual pad.
  const std::string id = "sdl:" + std::to_string(virtualPad.id());
  const auto view = View::make({{id, "Virtual Xbox One", "Connected"}}, true);
  view->appeared();
  queue.runPending();
  EXPECT_EQ(view->buttonsNote(), "No buttons pressed");
  EXPECT_EQ(View::axisText(view->reading().leftX, view->reading().leftY), "X +0.00 \u00b7 Y +0.00");

  // The shoulder is pressed before A, but the note expected below is "A · L1": the order is fixed
  // and does not follow the presses.
  virtualPad.press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
  virtualPad.press(SDL_CONTROLLER_BUTTON_A, true);
  virtualPad.move(SDL_CONTROLLER_AXIS_LEFTX, -32768);
  // SDL's Y axis grows downward and the reading's grows upward, so the lowest raw value comes out
  // as +1.00.
  virtualPad.move(SDL_CONTROLLER_AXIS_LEFTY, -32768);
  // 32734 of 32767 is about 0.99899, which is cut to "99%"; the full 32767 gives "100%".
  virtualPad.move(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32734);
  virtualPad.move(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  // The runtime has to take in the new input first; the view sees it at its next reading, 33 ms
  // later.
  system->update();
  pass(33ms);
  const auto& reading = view->reading();
  EXPECT_EQ(view->buttonsNote(), "A \u00b7 L1");
  EXPECT_EQ(View::axisText(reading.leftX, reading.leftY), "X -1.00 \u00b7 Y +1.00");
  // The right stick was not moved, so its X is still zero; the trigger format serves only to print
  // it.
  EXPECT_EQ(View::triggerText(reading.rightX), "0%");
  EXPECT_EQ(View::triggerText(reading.leftTrigger), "99%");
  EXPECT_EQ(View::triggerText(reading.rightTrigger), "100%");
  EXPECT_TRUE(view->vibrationEnabled());
  view->disappeared();
}

}  // namespace
}  // namespace zyl::ui
