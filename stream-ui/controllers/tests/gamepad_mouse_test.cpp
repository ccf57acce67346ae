// A pad driving the host's mouse, on the test clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "stream-ui/controllers/tests/controller_fixture.hpp"

namespace zyl::ui::test {
namespace {

using gamepad::Axis;
using gamepad::Button;

// Each switch of the first pad between the modes is expected to send these three in this order,
// whichever way it goes: the pad's neutral state, then both mouse buttons up. The last field is
// the player, so a second pad's events end in 2.
const Event kNeutral{6, 1, 0, 0, 0, 1};
// In kind 3 the second field is 1 for down and 0 for up and the third is the button, so {3, 1, 1,
// 0, 0, 0} is the matching left press.
const Event kLeftUp{3, 0, 1, 0, 0, 0};
const Event kRightUp{3, 0, 2, 0, 0, 0};

class GamepadMouse : public ControllerRuntimeTest {
 protected:
  // Holds Start for the full 600 ms and lets go, then discards the menu press and the three switch
  // events, so the caller's next take() sees just what its own steps cause. Call it after start().
  std::shared_ptr<gamepad::FakeGamepad> mousePad() {
    auto pad = attach();
    press(*pad, Button::start);
    pass(600ms);
    press(*pad, Button::start, false);
    take();
    return pad;
  }
  // Pointer motions and wheel events of one tick.
  Events tick() {
    pass(16ms);
    return take();
  }
};

TEST_F(GamepadMouse, AShortMenuHoldGoesToTheHostAndTogglesNothing) {
  start();
  auto pad = attach();
  press(*pad, Button::start);
  pass(500ms);
  press(*pad, Button::start, false);
  // Together the two waits come to a second after the press, past the 600 ms, so this also shows
  // that the release ended the hold.
  pass(500ms);
  EXPECT_EQ(take(), (Events{{4, 1, 8, 0, 0, 1}, {4, 0, 8, 0, 0, 1}}));
}

TEST_F(GamepadMouse, ALongMenuHoldTogglesAtSixHundredMillisecondsAndBack) {
  start();
  auto pad = attach();
  press(*pad, Button::start);
  EXPECT_EQ(take(), (Events{{4, 1, 8, 0, 0, 1}}));
  pass(599ms);
  EXPECT_TRUE(take().empty());
  pass(1ms);
  EXPECT_EQ(take(), (Events{kNeutral, kLeftUp, kRightUp}));
  EXPECT_EQ(published()[0].detail(), "Player 1 \u00b7 Mouse mode");
  pass(100ms);
  press(*pad, Button::start, false);
  EXPECT_TRUE(take().empty()) << "the release is the mouse's";

  press(*pad, Button::start);
  EXPECT_TRUE(take().empty()) << "a mouse sends no menu press";
  pass(600ms);
  EXPECT_EQ(take(), (Events{kNeutral, kLeftUp, kRightUp}));
  EXPECT_EQ(published()[0].detail(), "Player 1 \u00b7 Controller mode");
  pass(100ms);
  press(*pad, Button::start, false);
  // The pad became a gamepad again during the hold, so this release reaches the host although its
  // press was kept back.
  EXPECT_EQ(take(), (Events{{4, 0, 8, 0, 0, 1}}));
}

TEST_F(GamepadMouse, FaceButtonsClickAfterTheSwapAndEveryButtonIsWithheld) {
  settings.swapFaceButtons = true;
  start();
  auto pad = mousePad();
  press(*pad, Button::b);
  press(*pad, Button::b, false);
  press(*pad, Button::a);
  press(*pad, Button::x);
  press(*pad, Button::dpadUp);
  move(*pad, Axis::leftTrigger, 1.0);
  // With the swap on, B is the left click and A the right. A is never let go, hence no right
  // release; X, the D-pad and the trigger send nothing.
  EXPECT_EQ(take(), (Events{{3, 1, 1, 0, 0, 0}, {3, 0, 1, 0, 0, 0}, {3, 1, 2, 0, 0, 0}}));
}

TEST_F(GamepadMouse, TheSticksMoveThePointerEveryTick) {
  start();
  auto pad = mousePad();
  EXPECT_TRUE(tick().empty()) << "no stick moved since the setting came on";
  move(*pad, Axis::leftX, 1.0);
  EXPECT_TRUE(take().empty()) << "the stick is the pointer's";
  EXPECT_EQ(tick(), (Events{{2, 3, 0, 18, 0, 0}}));
  pass(1s);
  const auto second = take();
  EXPECT_TRUE(std::all_of(second.begin(), second.end(), [](const Event& e) { return e == Event{2, 3, 0, 18, 0, 0}; }));
  // 1000 ms over 16 ms is 62.5 ticks, so the count depends on where the second starts within a
  // tick.
  EXPECT_NEAR(static_cast<double>(second.size()), 62, 1);
}

TEST_F(GamepadMouse, TheScrollStickTurnsTheWheelBeyondItsThreshold) {
  // 2001 / 32767 is about 0.061, which a dead zone of 0.07 would zero before the wheel's own
  // threshold was reached.
  settings.deadzone = 0;
  start();
  auto pad = mousePad();
  struct Case {
    double value;  // the right stick's y as the pad reports it: up positive
    Events events;
  };
  const Case cases[] = {
      {2000.0 / 32767, {}},
      {2001.0 / 32767, {{3, 1, 4, 0, 1, 0}}},
      {1.0, {{3, 1, 4, 0, 20, 0}}},
      {-1.0, {{3, 1, 4, 0, -20, 0}}},
  };
  for (const auto& c : cases) {
    move(*pad, Axis::rightY, c.value);
    take();
    EXPECT_EQ(tick(), c.events) << c.value;
  }
}

TEST_F(GamepadMouse, TheScrollStickSettingChoosesWhichStickMoves) {
  start();
  auto pad = mousePad();
  move(*pad, Axis::leftX, 1.0);
  move(*pad, Axis::rightY, 1.0);
  take();
  settings.scrollStick = ZYLScrollStick::left;
  // The left stick now scrolls, but its y is 0, so no wheel event comes; the right stick, fully
  // up, moves the pointer 18 px up. No input follows the change: the tick itself picks up the
  // setting.
  EXPECT_EQ(tick(), (Events{{2, 3, 0, 0, -18, 0}}));
  settings.scrollStick = ZYLScrollStick::none;
  EXPECT_EQ(tick(), (Events{{2, 3, 0, 18, 0, 0}, {2, 3, 0, 0, -18, 0}}));
  settings.scrollStick = ZYLScrollStick::right;
  EXPECT_EQ(tick(), (Events{{2, 3, 0, 18, 0, 0}, {3, 1, 4, 0, 20, 0}}));
}

TEST_F(GamepadMouse, TurningTheSettingOffReturnsThePadAtItsNextInputWhichGoesThrough) {
  start();
  auto pad = mousePad();
  settings.gamepadMouse = false;
  press(*pad, Button::a);
  EXPECT_EQ(take(), (Events{kNeutral, kLeftUp, kRightUp, {4, 1, 1, 0, 0, 1}}));
  move(*pad, Axis::leftX, 1.0);
  EXPECT_EQ(take(), (Events{{5, 1, 1, 32767, 0, 1}}));
  pass(100ms);
  EXPECT_TRUE(take().empty()) << "the pointer loop ended";
}

TEST_F(GamepadMouse, TheLoopRunsUntilTheLastPadLeavesMouseMode) {
  start();
  auto first = mousePad();
  auto second = attach();
  press(*second, Button::start);
  pass(600ms);
  press(*second, Button::start, false);
  move(*first, Axis::leftX, 1.0);
  move(*second, Axis::leftY, 1.0);
  take();
  auto both = tick();
  // Sorted because the order in which the two pads move the pointer within a tick is left open.
  std::sort(both.begin(), both.end());
  EXPECT_EQ(both, (Events{{2, 3, 0, 0, -18, 0}, {2, 3, 0, 18, 0, 0}}));

  press(*first, Button::start);
  pass(600ms);
  press(*first, Button::start, false);
  take();
  EXPECT_EQ(tick(), (Events{{2, 3, 0, 0, -18, 0}})) << "the second pad still moves it";
  detach(second);
  EXPECT_EQ(take(), (Events{{6, 1, 0, 0, 0, 2}, kLeftUp, kRightUp, {6, 2, 0, 0, 0, 2}}));
  EXPECT_TRUE(tick().empty());
  move(*first, Axis::leftX, 0.5);
  EXPECT_EQ(take(), (Events{{5, 1, 1, 16384, 0, 1}})) << "the first pad is a gamepad again";
}

TEST_F(GamepadMouse, AHoldOfAPadThatLeftTogglesNothing) {
  start();
  auto pad = attach();
  press(*pad, Button::start);
  detach(pad);
  take();
  // 700 ms is past the 600 ms mark, so a hold still counting after the detach would have toggled
  // by now.
  pass(700ms);
  EXPECT_TRUE(take().empty());
}

}  // namespace
}  // namespace zyl::ui::test
