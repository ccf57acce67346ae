/*
 * Checks ElementWatch against fake pads, and then the fakes themselves. Most watch tests install
 * handlers, change the fake's state, call poll() by hand and compare what the handlers logged; one
 * lets a test clock and a test queue drive the polling instead. The last three tests pin down the
 * fake's notifications, output log and haptic engines, which other tests can then rely on.
 */
#include "platform/gamepad/gamepad_watch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/gamepad/fake_gamepad.hpp"
#include "platform/main_queue.hpp"
#include "platform/notification_center.hpp"

namespace zyl::platform::gamepad {
namespace {

struct Fixture {
  // Must stay above watch, whose initialiser uses it: members are built in declaration order.
  std::shared_ptr<FakeGamepadSystem> system = std::make_shared<FakeGamepadSystem>();
  ElementWatch watch{system};
};

struct Touch {
  std::string phase;
  double x, y;
  bool operator==(const Touch&) const = default;
};

// Changes surface 1 alone while both surfaces have handlers, so a mix-up of the two would show up
// in the first log.
TEST(ElementWatch, TouchSurfacesReportDownMovedAndUp) {
  Fixture f;
  auto pad = f.system->attach(ControllerType::dualSense);
  pad->touchSurfaces = 2;
  std::vector<Touch> first, second;
  for (std::size_t surface = 0; surface < 2; ++surface) {
    auto& log = surface == 0 ? first : second;
    f.watch.onTouchDown(*pad, surface, [&log](double x, double y) { log.push_back({"down", x, y}); });
    f.watch.onTouchMoved(*pad, surface, [&log](double x, double y) { log.push_back({"moved", x, y}); });
    f.watch.onTouchUp(*pad, surface, [&log](double x, double y) { log.push_back({"up", x, y}); });
  }
  // The first step is a down and not also a move, the repeated (0, 0) yields nothing, and the lift
  // reports its own position. Five polls therefore give four events.
  const TouchPoint steps[] = {{true, -1, 1}, {true, 0, 0}, {true, 0, 0}, {true, 0.5, -0.5}, {false, 0.5, -0.5}};
  for (const auto& step : steps) {
    pad->touches[1] = step;
    f.watch.poll();
  }
  EXPECT_EQ(second, (std::vector<Touch>{{"down", -1, 1}, {"moved", 0, 0}, {"moved", 0.5, -0.5}, {"up", 0.5, -0.5}}));
  EXPECT_TRUE(first.empty());
}

TEST(ElementWatch, MotionIsReportedOnlyWhenItChanges) {
  Fixture f;
  auto pad = f.system->attach(ControllerType::dualSense);
  pad->motionSensors = true;
  std::vector<MotionReading> readings;
  f.watch.onMotion(*pad, [&](const MotionReading& reading) { readings.push_back(reading); });
  f.watch.poll();
  EXPECT_TRUE(readings.empty()) << "the value at install time is not a change";
  const MotionReading tilted{{0, 0, -1}, {0.5, 0, 0}};
  pad->currentMotion = tilted;
  f.watch.poll();
  // The second poll sees the same reading as the one before, so the handler must have run once in
  // total.
  f.watch.poll();
  EXPECT_EQ(readings, (std::vector<MotionReading>{tilted}));
  // The reading changes again after this, so a handler that was still installed would make the
  // count 2.
  f.watch.clearMotion(*pad);
  pad->currentMotion = {};
  f.watch.poll();
  EXPECT_EQ(readings.size(), 1U) << "a cleared handler is not called";
}

TEST(ElementWatch, ARebindReplacesTheHandlerAndARemovedPadLosesItsHandlers) {
  Fixture f;
  auto pad = f.system->attach(ControllerType::xbox);
  int oldCalls = 0;
  std::vector<bool> newCalls;
  f.watch.onButton(*pad, Button::a, [&](bool) { ++oldCalls; });
  f.watch.onButton(*pad, Button::a, [&](bool pressed) { newCalls.push_back(pressed); });
  // A press and a release give one call each, both to the second handler; the first must see
  // neither.
  pad->current[Button::a] = true;
  f.watch.poll();
  pad->current[Button::a] = false;
  f.watch.poll();
  EXPECT_EQ(oldCalls, 0);
  EXPECT_EQ(newCalls, (std::vector<bool>{true, false}));

  f.system->detach(pad);
  // The watch learns of a removal by polling. Without this pass between detach and attach it would
  // not notice that the pad had been away, and would keep the handlers.
  f.watch.poll();
  f.system->attach(pad);  // the same object again: its handlers were dropped
  pad->current[Button::a] = true;
  f.watch.poll();
  EXPECT_EQ(newCalls.size(), 2U);
}

// Both buttons change before a single poll, and the handler for a destroys the watch in the middle
// of it. The count of 1 shows that the pass ends there without calling b's handler.
TEST(ElementWatch, AHandlerMayDestroyTheWatch) {
  auto system = std::make_shared<FakeGamepadSystem>();
  auto watch = std::make_unique<ElementWatch>(system);
  auto pad = system->attach(ControllerType::xbox);
  int calls = 0;
  watch->onButton(*pad, Button::a, [&](bool) {
    ++calls;
    watch.reset();
  });
  watch->onButton(*pad, Button::b, [&](bool) { ++calls; });
  pad->current[Button::a] = true;
  pad->current[Button::b] = true;
  watch->poll();
  EXPECT_EQ(calls, 1);
}

TEST(ElementWatch, PollsOnTheMainQueueFasterWhilePadsAreAttached) {
  TestMainQueue queue;
  ScopedTestClock clock;
  Fixture f;
  f.watch.start();
  // 16 ms pass here and a further 84 ms below, which together reach the 100 ms idle interval, so
  // the first update falls due exactly then.
  clock.advance(ElementWatch::kPollInterval);
  queue.runPending();
  EXPECT_EQ(f.system->updates, 0) << "without pads it waits the idle interval";
  clock.advance(ElementWatch::kIdlePollInterval - ElementWatch::kPollInterval);
  queue.runPending();
  EXPECT_EQ(f.system->updates, 1);

  auto pad = f.system->attach(ControllerType::xbox);
  // The pending poll was scheduled while no pad was attached, so it still takes the full idle
  // interval. Having seen the pad, the watch needs just 16 ms for the next one.
  clock.advance(ElementWatch::kIdlePollInterval);
  queue.runPending();
  EXPECT_EQ(f.system->updates, 2);
  std::vector<bool> presses;
  f.watch.onButton(*pad, Button::y, [&](bool pressed) { presses.push_back(pressed); });
  pad->current[Button::y] = true;
  clock.advance(ElementWatch::kPollInterval);
  queue.runPending();
  EXPECT_EQ(f.system->updates, 3);
  EXPECT_EQ(presses, (std::vector<bool>{true}));
}

TEST(FakeGamepadSystem, PostsTheSameNotifications) {
  FakeGamepadSystem system;
  std::vector<std::string> seen;
  auto record = [&](const std::string& name, const UserInfo& info) { seen.push_back(name + " " + info.at(kGamepadIdentityKey)); };
  auto connect = NotificationCenter::defaultCenter().addObserver(kGamepadDidConnect, record);
  auto disconnect = NotificationCenter::defaultCenter().addObserver(kGamepadDidDisconnect, record);
  auto pad = system.attach(ControllerType::other);
  system.detach(pad);
  // The pad is already gone, so a second detach must add no notification.
  system.detach(pad);
  EXPECT_EQ(seen, (std::vector<std::string>{std::string(kGamepadDidConnect) + " " + pad->identityText(),
                                            std::string(kGamepadDidDisconnect) + " " + pad->identityText()}));
}

TEST(FakeGamepad, LogsEveryOutputWithItsValues) {
  FakeGamepad pad(ControllerType::dualSense, FakeMotors::wholeOnly, true);
  EXPECT_TRUE(pad.isDualSense());
  EXPECT_EQ(pad.productCategory(), "DualSense");
  EXPECT_EQ(pad.hapticLocalities(), (HapticLocalities{HapticLocality::defaultLocality}));
  EXPECT_FALSE(pad.setLevel(HapticLocality::leftHandle, 100)) << "not offered";
  // Above the 16-bit range, so the log must show it cut to 65535.
  EXPECT_TRUE(pad.setLevel(HapticLocality::defaultLocality, 80000));
  EXPECT_TRUE(pad.setTriggerEffect(TriggerSide::right, TriggerEffect::feedback(0, 1)));
  EXPECT_TRUE(pad.setPlayerIndex(3));
  // Refused, so neither the logged indices nor the current player may change from 3.
  EXPECT_FALSE(pad.setPlayerIndex(5));
  // Components scale to 0 to 255: 0.5 is 127.5, logged as 128, and the negative one is held at 0.
  EXPECT_TRUE(pad.setLightColor(1.0F, 0.5F, -1.0F));
  EXPECT_EQ(pad.levels, (std::vector<FakeLevel>{{HapticLocality::defaultLocality, 65535}}));
  EXPECT_EQ(pad.triggerEffects, (std::vector<FakeTriggerEffect>{{TriggerSide::right, TriggerEffect::feedback(0, 1)}}));
  EXPECT_EQ(pad.playerIndices, (std::vector<std::optional<int>>{3}));
  EXPECT_EQ(pad.playerIndex(), 3);
  EXPECT_EQ(pad.lights, (std::vector<FakeLight>{{255, 128, 0}}));
}

// Two engines share one locality. The stronger, 30000, sets its level until that engine is
// destroyed, and then the other's 10000 remains.
TEST(FakeGamepad, EachHapticEngineLogsItsPlaysUnderItsNumberAndIsSilentOnceGone) {
  const auto pad = std::make_shared<FakeGamepad>(ControllerType::xbox, FakeMotors::handles);
  EXPECT_FALSE(pad->makeHapticEngine(HapticLocality::triggers)) << "not offered";
  auto first = pad->makeHapticEngine(HapticLocality::leftHandle);
  auto second = pad->makeHapticEngine(HapticLocality::leftHandle);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->play(30000, 0.1F));
  EXPECT_TRUE(second->play(10000, 0.9F));
  EXPECT_EQ(pad->engineLevel(HapticLocality::leftHandle), 30000);
  first.reset();
  EXPECT_EQ(pad->engineLevel(HapticLocality::leftHandle), 10000);
  second->silence();
  // Already silent, so the log below has one zero entry for engine 2. The zero for engine 1 comes
  // from its destruction.
  second->silence();
  EXPECT_EQ(pad->levels, (std::vector<FakeLevel>{{HapticLocality::leftHandle, 30000, 0.1F, 1},
                                                 {HapticLocality::leftHandle, 10000, 0.9F, 2},
                                                 {HapticLocality::leftHandle, 0, 0, 1},
                                                 {HapticLocality::leftHandle, 0, 0, 2}}));
  EXPECT_EQ(pad->liveEngines(), 1u);
  pad->failPlays = true;
  EXPECT_FALSE(second->play(5000, 0.5F));
  // Counts engines ever made, so the destroyed one is included; the refused request for triggers
  // is not.
  EXPECT_EQ(pad->enginesMade(), 2);
}

}  // namespace
}  // namespace zyl::platform::gamepad
