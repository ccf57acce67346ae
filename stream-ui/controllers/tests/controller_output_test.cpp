// The host's output on the pads, over fake pads and the test clock: rumble
// and trigger rumble as levels per locality, the light, DualSense trigger
// effects, player lights and their blinking, and what a stop puts back.
#include <optional>
#include <vector>

#include "stream-ui/controllers/tests/controller_fixture.hpp"

namespace zyl::ui::test {
namespace {

using gamepad::ControllerType;
using gamepad::FakeLevel;
using gamepad::FakeMotors;
using gamepad::HapticLocality;
using gamepad::TriggerEffect;
using gamepad::TriggerSide;
using Kind = core::ZYLGamepadOutputKind;
using Indices = std::vector<std::optional<int>>;

// Sends output commands to the runtime and reads back what the fake pads recorded: engine levels,
// lights, trigger effects and player indices. A test builds a command with output() or triggers()
// and passes it to handle(), which gives it to the runtime and runs the queue, so the result can
// be checked on the next line. Commands name a player, so the order in which pads are attached
// decides who plays them, and loops that make a pad per row detach it so that the next one gets
// slot 1. Blinking runs on the test clock, which pass() moves on.
core::ZYLGamepadOutput output(Kind kind, std::uint16_t first = 0, std::uint16_t second = 0, std::uint8_t third = 0,
                              std::uint8_t player = 1) {
  core::ZYLGamepadOutput made;
  made.playerID = player;
  made.kind = kind;
  made.first = first;
  made.second = second;
  made.third = third;
  return made;
}

// Mask, left type, right type, ten left parameters, ten right parameters.
core::ZYLGamepadOutput triggers(std::uint8_t mask, std::uint8_t leftType, std::vector<std::uint8_t> left,
                                std::uint8_t rightType = 0, std::vector<std::uint8_t> right = {}) {
  auto made = output(Kind::adaptiveTriggers);
  made.payload[0] = mask;
  made.payload[1] = leftType;
  made.payload[2] = rightType;
  // The left side's parameters fill bytes 3 to 12 and the right side's 13 to 22, so a list may
  // hold ten values at most; a shorter one leaves the rest of its side as output() made it.
  std::copy(left.begin(), left.end(), made.payload.begin() + 3);
  std::copy(right.begin(), right.end(), made.payload.begin() + 13);
  return made;
}

class ControllerOutput : public ControllerRuntimeTest {
 protected:
  std::shared_ptr<gamepad::FakeGamepad> attachPad(ControllerType type, FakeMotors motors, bool light = false) {
    auto pad = std::make_shared<gamepad::FakeGamepad>(type, motors, light);
    system->attach(pad);
    queue.runPending();
    return pad;
  }
  void handle(const core::ZYLGamepadOutput& sent) {
    runtime->handleOutput(sent);
    queue.runPending();
  }
};

TEST_F(ControllerOutput, RumbleBecomesLevelsPerLocalityWithTheirSharpness) {
  using L = HapticLocality;
  struct Row {
    const char* name;
    FakeMotors motors;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> rumbles;
    std::vector<FakeLevel> levels;  // locality, level, sharpness, engine
  };
  // With two handles the low motor plays left at sharpness 0.1 and the high one right at 0.9, each
  // on its own engine. In the second row the change from 10000 to 65535 is a stop and a new play
  // on the same engine 1. With one motor the stronger value plays: at 0.2 if the low one leads, at
  // 0.8 otherwise, ties included.
  const Row rows[] = {
      {"both handles: the low motor left, a silent right starts nothing", FakeMotors::handles, {{65535, 0}},
       {{L::leftHandle, 65535, 0.1F, 1}}},
      {"both handles: a zero silences the handle that played", FakeMotors::handles, {{10000, 20000}, {65535, 0}},
       {{L::leftHandle, 10000, 0.1F, 1}, {L::rightHandle, 20000, 0.9F, 2}, {L::leftHandle, 0, 0, 1},
        {L::leftHandle, 65535, 0.1F, 1}, {L::rightHandle, 0, 0, 2}}},
      {"one motor, the low one stronger", FakeMotors::wholeOnly, {{30000, 10000}}, {{L::defaultLocality, 30000, 0.2F, 1}}},
      {"one motor, equal strengths", FakeMotors::wholeOnly, {{10000, 10000}}, {{L::defaultLocality, 10000, 0.8F, 1}}},
      {"one motor, the high one stronger", FakeMotors::wholeOnly, {{100, 40000}}, {{L::defaultLocality, 40000, 0.8F, 1}}},
      {"zero stops what plays and starts nothing", FakeMotors::wholeOnly, {{30000, 10000}, {0, 0}},
       {{L::defaultLocality, 30000, 0.2F, 1}, {L::defaultLocality, 0, 0, 1}}},
      {"zero on a quiet pad does nothing", FakeMotors::handles, {{0, 0}}, {}},
      {"no haptics", FakeMotors::none, {{65535, 65535}}, {}},
  };
  start();
  for (const auto& row : rows) {
    auto pad = attachPad(ControllerType::xbox, row.motors);
    for (const auto& [low, high] : row.rumbles) handle(output(Kind::rumble, low, high));
    EXPECT_EQ(pad->levels, row.levels) << row.name;
    EXPECT_TRUE(pad->rumbles.empty()) << row.name << ": through the haptics, not the plain motors";
    detach(pad);
  }
}

TEST_F(ControllerOutput, TriggerRumblePlaysOnEachTriggerOrTheCombinedOneAt0_6) {
  using L = HapticLocality;
  struct Row {
    const char* name;
    gamepad::HapticLocalities localities;
    std::vector<FakeLevel> levels;
  };
  const Row rows[] = {
      {"each trigger", {L::triggers, L::leftTrigger, L::rightTrigger},
       {{L::leftTrigger, 1000, 0.6F, 1}, {L::rightTrigger, 3000, 0.6F, 2}}},
      {"combined only: the stronger", {L::defaultLocality, L::triggers}, {{L::triggers, 3000, 0.6F, 1}}},
      {"no trigger locality", {L::defaultLocality, L::leftHandle, L::rightHandle}, {}},
  };
  start();
  for (const auto& row : rows) {
    auto pad = attachPad(ControllerType::xbox, FakeMotors::handles);
    // Replaced after the pad is bound, so the result depends on the localities being looked up
    // when the command arrives.
    pad->localities = row.localities;
    handle(output(Kind::triggerRumble, 1000, 3000));
    EXPECT_EQ(pad->levels, row.levels) << row.name;
    detach(pad);
  }
}

TEST_F(ControllerOutput, OnlyThePadHoldingTheSlotPlaysIt) {
  start();
  auto first = attachPad(ControllerType::xbox, FakeMotors::wholeOnly, true);
  auto second = attachPad(ControllerType::xbox, FakeMotors::wholeOnly, true);
  // The last argument takes away the full profile. Slot 3 is the next free one, which this pad
  // would hold if it were bound, so the command for player 3 would reach it.
  auto unbound = std::make_shared<gamepad::FakeGamepad>(ControllerType::xbox, FakeMotors::wholeOnly, true, false);
  system->attach(unbound);
  queue.runPending();
  handle(output(Kind::rumble, 5000, 0, 0, 2));
  handle(output(Kind::rgbLED, 1, 2, 3, 2));
  handle(output(Kind::rumble, 5000, 0, 0, 3));  // nobody holds slot 3
  handle(output(Kind::rgbLED, 1, 2, 3, 4));
  EXPECT_TRUE(first->levels.empty());
  EXPECT_TRUE(first->lights.empty());
  EXPECT_EQ(second->levels, (std::vector<FakeLevel>{{HapticLocality::defaultLocality, 5000, 0.2F, 1}}));
  EXPECT_EQ(second->lights, (std::vector<gamepad::FakeLight>{{1, 2, 3}}));
  EXPECT_TRUE(unbound->levels.empty() && unbound->lights.empty()) << "a pad without the full profile has no slot";
}

TEST_F(ControllerOutput, ARefusedPlayLosesTheCommandAndTheNextMakesANewEngine) {
  start();
  auto pad = attachPad(ControllerType::xbox, FakeMotors::wholeOnly);
  // The engine is made first and its play refused, so one engine counts as made while none is
  // alive. The 30000 isn't played later either.
  pad->failPlays = true;
  handle(output(Kind::rumble, 30000, 0));
  EXPECT_EQ(pad->enginesMade(), 1);
  EXPECT_EQ(pad->liveEngines(), 0u) << "the engine is let go";
  EXPECT_TRUE(pad->levels.empty());
  pad->failPlays = false;
  handle(output(Kind::rumble, 20000, 0));
  EXPECT_EQ(pad->enginesMade(), 2);
  EXPECT_EQ(pad->levels, (std::vector<FakeLevel>{{HapticLocality::defaultLocality, 20000, 0.2F, 2}}));
  pad->failCalls = true;  // nor can one be made: nothing, and no failure
  // Stopping lets go of engine 2, so the next rumble has to ask for a new one, which failCalls
  // refuses.
  runtime->stopOutput();
  handle(output(Kind::rumble, 10000, 0));
  EXPECT_EQ(pad->enginesMade(), 2);
}

TEST_F(ControllerOutput, TheLightTakesTheColourWhenThePadHasOne) {
  start();
  auto lit = attachPad(ControllerType::dualSense, FakeMotors::handles, true);
  handle(output(Kind::rgbLED, 255, 0, 10));
  EXPECT_EQ(lit->lights, (std::vector<gamepad::FakeLight>{{255, 0, 10}}));
  detach(lit);
  auto dark = attachPad(ControllerType::dualSense, FakeMotors::handles, false);
  handle(output(Kind::rgbLED, 255, 0, 10));
  EXPECT_TRUE(dark->lights.empty());
}

TEST_F(ControllerOutput, AdaptiveTriggersReachOnlyADualSenseAndLeaveAnAbsentSideAlone) {
  start();
  auto dualSense = attachPad(ControllerType::dualSense, FakeMotors::handles);
  // Left feedback from 10/255 at 200/255, right weapon 20..100 at 255; then the right alone goes off.
  handle(triggers(0x0C, 0x01, {10, 200}, 0x02, {20, 100, 255}));
  // Bit 0x04 of the mask is the right trigger and 0x08 the left. The left bit is clear here, so
  // nothing is sent for that side and its feedback stays.
  handle(triggers(0x04, 0, {}, 0x05, {}));
  // Malformed: no side, or a side outside the mask.
  handle(triggers(0x00, 0x01, {10, 200}));
  // 0x18 holds the left bit and one outside both triggers: the whole command is dropped, valid
  // left side included.
  handle(triggers(0x18, 0x01, {10, 200}));
  // Three effects from four commands: the first gives left then right, the second the right alone,
  // the two malformed ones nothing. Parameters are divided by 255, so 255 becomes 1.
  const std::vector<gamepad::FakeTriggerEffect> expected{
      {TriggerSide::left, TriggerEffect::feedback(10 / 255.0F, 200 / 255.0F)},
      {TriggerSide::right, TriggerEffect::weapon(20 / 255.0F, 100 / 255.0F, 1)},
      {TriggerSide::right, TriggerEffect::off()},
  };
  EXPECT_EQ(dualSense->triggerEffects, expected);
  detach(dualSense);

  auto other = attachPad(ControllerType::dualShock, FakeMotors::handles);
  handle(triggers(0x0C, 0x01, {10, 200}, 0x01, {10, 200}));
  EXPECT_TRUE(other->triggerEffects.empty());
}

TEST_F(ControllerOutput, SolidPlayerLightsSetTheIndexOfTheLowestLitLed) {
  struct Row {
    std::uint16_t solid;
    std::optional<int> index;
  };
  // The index is the lowest lit bit counted from 1 and held to 4: 0b0110 gives 2, and bit 7 would
  // be 8 but gives 4. Nothing lit clears the index.
  const Row rows[] = {{0b0110, 2}, {0b0001, 1}, {0b0100, 3}, {0b1000, 4}, {0b10000000, 4}, {0, std::nullopt},
                      {0x0100, std::nullopt}};  // only the low byte counts
  start();
  auto pad = attachPad(ControllerType::xbox, FakeMotors::handles);
  for (const auto& row : rows) {
    handle(output(Kind::playerLEDs, row.solid, 0));
    ASSERT_FALSE(pad->playerIndices.empty());
    EXPECT_EQ(pad->playerIndices.back(), row.index) << row.solid;
  }
}

TEST_F(ControllerOutput, BlinkingAlternatesEveryHalfSecondUntilTheNextCommand) {
  start();
  auto pad = attachPad(ControllerType::xbox, FakeMotors::handles);
  // A blinking light begins lit, so index 1 is set at once and the first change comes 500 ms
  // later.
  handle(output(Kind::playerLEDs, 0, 0b0001));
  EXPECT_EQ(pad->playerIndices, (Indices{1}));
  pass(499ms);
  EXPECT_EQ(pad->playerIndices, (Indices{1}));
  pass(1ms);
  EXPECT_EQ(pad->playerIndices, (Indices{1, std::nullopt}));
  pass(500ms);
  EXPECT_EQ(pad->playerIndices, (Indices{1, std::nullopt, 1}));

  // Solid 3 with 1 blinking: 1 while lit, 3 while not.
  handle(output(Kind::playerLEDs, 0b0100, 0b0001));
  // The new command starts its own lit phase, which is why 1 is recorded twice in a row. Lit, the
  // bits are 0b0101 and the lowest gives 1; unlit, 0b0100 gives 3.
  pass(500ms);
  EXPECT_EQ(pad->playerIndices, (Indices{1, std::nullopt, 1, 1, 3}));

  handle(output(Kind::playerLEDs, 0, 0));
  pass(2s);
  EXPECT_EQ(pad->playerIndices, (Indices{1, std::nullopt, 1, 1, 3, std::nullopt})) << "the blinking ended";
}

TEST_F(ControllerOutput, BlinkingEndsWithThePadsSlotAndItsIndexIsForgottenNotRestored) {
  start();
  auto pad = attachPad(ControllerType::xbox, FakeMotors::wholeOnly);
  // The index a stop would normally put back; it must not turn up in the records after the pad has
  // gone.
  pad->player = 3;
  handle(output(Kind::playerLEDs, 0, 0b0010));
  handle(output(Kind::rumble, 40000, 0));
  detach(pad);
  EXPECT_EQ(pad->engineLevel(HapticLocality::defaultLocality), 0) << "its haptics stopped";
  EXPECT_EQ(pad->liveEngines(), 0u);
  pass(2s);
  EXPECT_EQ(pad->playerIndices, (Indices{2})) << "no blinking after the removal, and no restoring";
  // The same pad takes a slot again, so a 3 still on record would be put back by the stop below.
  system->attach(pad);
  queue.runPending();
  runtime->stopOutput();
  EXPECT_EQ(pad->playerIndices, (Indices{2})) << "the recorded index was forgotten";
}

TEST_F(ControllerOutput, StopSilencesEverythingAndPutsBackTheIndexFromBeforeTheFirstChange) {
  start();
  auto dualSense = attachPad(ControllerType::dualSense, FakeMotors::handles, true);
  dualSense->motionSensors = true;
  dualSense->player = 2;
  auto other = attachPad(ControllerType::xbox, FakeMotors::wholeOnly);
  other->player = 4;
  handle(output(Kind::rumble, 20000, 30000));
  // Records 2 as the index to put back and shows 1. The next command finds 1 on the pad and must
  // not record that.
  handle(output(Kind::playerLEDs, 0b0001, 0));
  handle(output(Kind::playerLEDs, 0, 0b0100));  // the first change's index is kept
  handle(output(Kind::rumble, 9000, 0, 0, 2));
  ASSERT_EQ(dualSense->engineLevel(HapticLocality::rightHandle), 30000);

  // No queue run follows: silence and the old index have to be in place when the call returns.
  runtime->stopOutput();
  EXPECT_EQ(dualSense->engineLevel(HapticLocality::leftHandle), 0);
  EXPECT_EQ(dualSense->engineLevel(HapticLocality::rightHandle), 0);
  EXPECT_EQ(dualSense->liveEngines(), 0u);
  EXPECT_EQ(other->engineLevel(HapticLocality::defaultLocality), 0);
  // Both triggers are set to off although no trigger effect was sent in this test.
  EXPECT_EQ(dualSense->triggerEffects, (std::vector<gamepad::FakeTriggerEffect>{
                                           {TriggerSide::left, TriggerEffect::off()},
                                           {TriggerSide::right, TriggerEffect::off()}}));
  EXPECT_TRUE(other->triggerEffects.empty());
  EXPECT_EQ(dualSense->motionActivations.back(), false);
  EXPECT_EQ(dualSense->playerIndex(), 2);
  EXPECT_EQ(other->playerIndices, Indices{}) << "its index never changed";
  // Counted after the index was put back, so a blink timer that outlived the stop would show as
  // growth.
  const auto changes = dualSense->playerIndices.size();
  pass(2s);
  EXPECT_EQ(dualSense->playerIndices.size(), changes) << "the blinking ended";

  runtime->stopOutput();
  EXPECT_EQ(dualSense->playerIndices.size(), changes) << "nothing left to put back";
  // Shows 4 on a pad that stands at 2, so 2 is recorded again; the earlier record went with the
  // first stop.
  handle(output(Kind::playerLEDs, 0b1000, 0));
  runtime->stopOutput();
  EXPECT_EQ(dualSense->playerIndex(), 2) << "recorded afresh after a stop";
}

}  // namespace
}  // namespace zyl::ui::test
