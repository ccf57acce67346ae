// The gamepad test screen's static calls over fake pads: the live reading
// of one controller and its short test vibration on haptics of its own.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "stream-ui/controllers/tests/controller_fixture.hpp"

namespace zyl::ui::test {
namespace {

using gamepad::Axis;
using gamepad::Button;
using gamepad::ControllerType;
using gamepad::FakeLevel;
using gamepad::FakeMotors;
using gamepad::HapticLocality;
using R = ZYLGameControllerRuntime;

// The calls under test are static and take the controller system as an argument, so start() is
// needed just where a test also looks at what the host receives or at the runtime's own rumble.
class GamepadTestScreen : public ControllerRuntimeTest {
 protected:
  // Attaches a new fake pad and runs the queue so that the attach is handled before the test goes
  // on. With extended false it stands for a pad without the full profile, which the reading treats
  // as no controller.
  std::shared_ptr<gamepad::FakeGamepad> pad(FakeMotors motors = FakeMotors::handles, bool extended = true) {
    auto made = std::make_shared<gamepad::FakeGamepad>(ControllerType::dualSense, motors, false, extended);
    system->attach(made);
    queue.runPending();
    return made;
  }
  // The vibration's answer once it has one.
  std::shared_ptr<std::optional<bool>> vibrate(const std::string& id) {
    // The optional stays empty until the vibration finishes, which lets a test tell "no answer
    // yet" from false. It is shared because the coroutine writes it while the test reads it.
    auto answer = std::make_shared<std::optional<bool>>();
    vibration = R::testVibration(id, system);
    // The task and the answer go in as parameters, not captures: the closure dies at the end of
    // this statement, while parameters are copied into the coroutine's frame and last across the
    // co_await. Both tasks stay in the fixture, so a test can cancel the vibration itself.
    waiting = [](platform::MainTask<bool> vibration, std::shared_ptr<std::optional<bool>> answer) -> platform::MainTask<> {
      *answer = co_await vibration;
    }(vibration, answer);
    queue.runPending();
    return answer;
  }
  platform::MainTask<bool> vibration;
  platform::MainTask<> waiting;
};

TEST_F(GamepadTestScreen, HeldButtonsAreListedInLabelOrderWhateverThePressOrder) {
  auto one = pad();
  one->current[Button::dpadRight] = true;
  one->current[Button::a] = true;
  EXPECT_EQ(R::testReading(one->identityText(), *system).activeButtons, (std::vector<std::string>{"A", "D-pad \u2192"}));

  auto all = pad();
  for (std::size_t button = 0; button < all->current.buttons.size(); ++button) all->current.buttons[button] = true;
  const std::vector<std::string> labels{"A",  "B",  "X",       "Y",    "L1",   "R1",         "L3",         "R3",
                                        "Options", "Menu", "Home", "D-pad \u2191", "D-pad \u2193", "D-pad \u2190",
                                        "D-pad \u2192"};
  EXPECT_EQ(R::testReading(all->identityText(), *system).activeButtons, labels) << "no label for the touchpad click";

  // The button still counts as pressed in the pad's state, so it is its absence on the pad that
  // drops the label: 15 labels become 14.
  all->absentButtons = {Button::guide};
  const auto without = R::testReading(all->identityText(), *system).activeButtons;
  EXPECT_EQ(std::count(without.begin(), without.end(), "Home"), 0) << "a pad without a home button";
  EXPECT_EQ(without.size(), labels.size() - 1);
}

TEST_F(GamepadTestScreen, SticksAndTriggersReadRawWhileTheHostGetsTheMappedValue) {
  settings.deadzone = 0.2;
  start();
  auto one = pad(FakeMotors::none);
  one->vendor = "  Arcade Pad\n";
  take();
  move(*one, Axis::leftY, 1.0);
  move(*one, Axis::rightX, 0.1);  // inside the dead zone for the host
  one->current[Axis::rightTrigger] = 0.5;
  const auto reading = R::testReading(one->identityText(), *system);
  ZYLControllerTestReading expected;
  expected.name = "Arcade Pad";
  expected.leftY = 1.0F;
  expected.rightX = 0.1F;
  expected.rightTrigger = 0.5F;
  // The whole reading is compared, so the fields left at their defaults are checked too: no leftX,
  // no held buttons and, with FakeMotors::none, no haptics. The vendor's surrounding white space
  // is trimmed from the name.
  EXPECT_EQ(reading, expected);
  const auto sent = take();
  ASSERT_FALSE(sent.empty());
  // The pad reports up as positive and the host gets it negated, hence -32767 beside the reading's
  // 1.0.
  EXPECT_EQ(sent.front(), (Event{5, 1, 2, -32767, 0, 1})) << "the same stick, full up, as the host gets it";
}

TEST_F(GamepadTestScreen, AMissingControllerReadsAsNone) {
  auto plain = pad(FakeMotors::handles, false);
  plain->current[Button::a] = true;
  struct Row {
    const char* name;
    std::string id;
    bool indonesian;
    std::string text;
  };
  const Row rows[] = {
      {"stale id", "fake:999999", false, "No controller"},
      {"no full profile", plain->identityText(), false, "No controller"},
      {"in Indonesian", "fake:999999", true, "Tidak ada controller"},
  };
  for (const auto& row : rows) {
    // Stored before the reading is taken, because the placeholder name is put into the reading in
    // the language of that moment.
    language.store(platform::Json(row.indonesian ? "indonesian" : "english"));
    ZYLControllerTestReading none;
    none.name = row.text;
    // The pad without a full profile has A held, yet its reading must equal an otherwise default
    // one, so nothing of its state may leak through.
    EXPECT_EQ(R::testReading(row.id, *system), none) << row.name;
  }
}

TEST_F(GamepadTestScreen, TheNameFallsBackAndHapticsAreReported) {
  auto silent = pad(FakeMotors::none);
  auto rumbling = pad(FakeMotors::wholeOnly);
  rumbling->vendor = " ";
  const auto first = R::testReading(silent->identityText(), *system);
  const auto second = R::testReading(rumbling->identityText(), *system);
  EXPECT_EQ(first.name, "Game Controller");
  EXPECT_FALSE(first.supportsHaptics);
  EXPECT_EQ(second.name, "Game Controller");
  EXPECT_TRUE(second.supportsHaptics);
}

TEST_F(GamepadTestScreen, OneMotorVibratesFullyAt0_8For350MillisecondsThenStops) {
  auto one = pad(FakeMotors::wholeOnly);
  const auto answer = vibrate(one->identityText());
  EXPECT_EQ(one->levels, (std::vector<FakeLevel>{{HapticLocality::defaultLocality, 65535, 0.8F, 1}}));
  // 349 ms and then 1 ms pin the end exactly: the answer comes at 350 ms, neither earlier nor
  // later, with the motor at 0 and its engine gone.
  pass(349ms);
  EXPECT_FALSE(answer->has_value());
  pass(1ms);
  EXPECT_EQ(*answer, true);
  EXPECT_EQ(one->levels.back(), (FakeLevel{HapticLocality::defaultLocality, 0, 0, 1}));
  EXPECT_EQ(one->liveEngines(), 0u);
}

TEST_F(GamepadTestScreen, BothHandlesVibrateHalfLeftAndFullRight) {
  auto one = pad(FakeMotors::handles);
  const auto answer = vibrate(one->identityText());
  // Half of 65535 is 32767.5, cut down to 32767 for the left handle.
  EXPECT_EQ(one->levels, (std::vector<FakeLevel>{{HapticLocality::leftHandle, 32767, 0.1F, 1},
                                                 {HapticLocality::rightHandle, 65535, 0.9F, 2}}));
  pass(350ms);
  EXPECT_EQ(*answer, true);
  EXPECT_EQ(one->engineLevel(HapticLocality::leftHandle), 0);
  EXPECT_EQ(one->engineLevel(HapticLocality::rightHandle), 0);
}

TEST_F(GamepadTestScreen, WithoutHapticsOrControllerTheAnswerIsFalseAtOnce) {
  auto silent = pad(FakeMotors::none);
  // An empty optional does not equal false, so this fails as well if the answer is not there yet.
  // No time is passed on the test clock.
  EXPECT_EQ(*vibrate(silent->identityText()), false);
  EXPECT_EQ(*vibrate("fake:999999"), false);
}

TEST_F(GamepadTestScreen, ARefusedOrCutShortVibrationStillAnswersTrue) {
  auto refusing = pad(FakeMotors::wholeOnly);
  refusing->failPlays = true;
  const auto refused = vibrate(refusing->identityText());
  pass(350ms);
  EXPECT_EQ(*refused, true);

  auto one = pad(FakeMotors::wholeOnly);
  const auto cut = vibrate(one->identityText());
  // Cancels the vibration, not the coroutine waiting for it, so the answer still arrives. The
  // clock does not move, and the motor must be at 0 all the same.
  vibration.cancel();
  queue.runPending();
  EXPECT_EQ(*cut, true) << "no waiting out the rest";
  EXPECT_EQ(one->engineLevel(HapticLocality::defaultLocality), 0);
}

TEST_F(GamepadTestScreen, TheHostsRumbleOutlastsATestVibrationOfTheSamePad) {
  start();
  auto one = pad(FakeMotors::handles);
  core::ZYLGamepadOutput rumble;
  rumble.kind = core::ZYLGamepadOutputKind::rumble;
  rumble.first = 20000;
  rumble.second = 10000;
  runtime->handleOutput(rumble);
  const auto answer = vibrate(one->identityText());
  // The host's rumble asks 10000 of the right handle and the test vibration 65535; the louder is
  // what the pad reports.
  EXPECT_EQ(one->engineLevel(HapticLocality::rightHandle), 65535) << "the stronger plays meanwhile";
  pass(350ms);
  ASSERT_EQ(*answer, true);
  EXPECT_EQ(one->engineLevel(HapticLocality::leftHandle), 20000);
  EXPECT_EQ(one->engineLevel(HapticLocality::rightHandle), 10000);
  // One engine per handle remains. The test vibration's own engines are gone, and ending them must
  // not disturb the host's levels, which are back at 20000 and 10000.
  EXPECT_EQ(one->liveEngines(), 2u) << "the runtime's engines play on";
}

}  // namespace
}  // namespace zyl::ui::test
