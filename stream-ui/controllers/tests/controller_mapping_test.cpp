// Buttons, sticks, triggers, touchpads, motion and the keyboard as host input.
#include <gtest/gtest.h>

#include <numbers>

#include "stream-ui/controllers/tests/controller_fixture.hpp"

namespace zyl::ui::test {
namespace {

using gamepad::Axis;
using gamepad::Button;
using gamepad::ControllerType;

// Feeds input from fake pads and a fake keyboard through the controller runtime and compares the
// resulting host events with exact lists. The helpers expect a started runtime: they attach a pad,
// run the queue so it gets bound, then empty the event list, so that the next take() holds what
// the test itself caused. An event reads kind, action, code, two values and player, with player 0
// for pointer and key events.
class ControllerMapping : public ControllerRuntimeTest {
 protected:
  std::shared_ptr<gamepad::FakeGamepad> touchPad() {
    auto pad = std::make_shared<gamepad::FakeGamepad>(ControllerType::dualSense, gamepad::FakeMotors::handles);
    pad->touchSurfaces = 2;
    system->attach(pad);
    queue.runPending();
    take();
    return pad;
  }
  std::shared_ptr<gamepad::FakeGamepad> motionPad() {
    auto pad = std::make_shared<gamepad::FakeGamepad>(ControllerType::dualSense, gamepad::FakeMotors::handles);
    pad->motionSensors = true;
    system->attach(pad);
    queue.runPending();
    take();
    return pad;
  }
};

TEST_F(ControllerMapping, EveryButtonSendsItsCodeOnPressAndRelease) {
  start();
  auto pad = attach();
  // Code 8 is left out: Button::start is checked on its own below, with gamepadMouse off.
  const std::pair<Button, int> buttons[] = {
      {Button::a, 1},          {Button::b, 2},          {Button::x, 3},         {Button::y, 4},
      {Button::leftShoulder, 5}, {Button::rightShoulder, 6}, {Button::back, 7},   {Button::guide, 9},
      {Button::leftStick, 10}, {Button::rightStick, 11}, {Button::dpadUp, 12},   {Button::dpadDown, 13},
      {Button::dpadLeft, 14},  {Button::dpadRight, 15},
  };
  for (const auto& [button, code] : buttons) {
    press(*pad, button);
    press(*pad, button, false);
    EXPECT_EQ(take(), (Events{{4, 1, code, 0, 0, 1}, {4, 0, code, 0, 0, 1}})) << code;
  }
  settings.gamepadMouse = false;  // the menu button goes straight through then
  press(*pad, Button::start);
  EXPECT_EQ(take(), (Events{{4, 1, 8, 0, 0, 1}}));
  EXPECT_EQ(published()[0].detail(), "Player 1 \u00b7 Menu pressed");
}

TEST_F(ControllerMapping, SwappedFaceButtonsSendTheOtherCodeUnderThePhysicalName) {
  settings.swapFaceButtons = true;
  start();
  auto pad = attach();
  const std::pair<Button, int> swaps[] = {{Button::a, 2}, {Button::b, 1}, {Button::x, 4}, {Button::y, 3}, {Button::leftShoulder, 5}};
  for (const auto& [button, code] : swaps) {
    press(*pad, button);
    EXPECT_EQ(take(), (Events{{4, 1, code, 0, 0, 1}})) << code;
  }
  press(*pad, Button::a, false);
  EXPECT_EQ(published()[0].detail(), "Player 1 \u00b7 A released");
}

TEST_F(ControllerMapping, SticksAndTriggersSendDeadZonedScaledValues) {
  start();
  auto pad = attach();
  struct Case {
    Axis axis;
    double value;
    Event event;
  };
  // A value inside the dead zone still sends an event, with 0. One just outside keeps its full
  // scaled value instead of restarting from zero: 0.0701 * 32767 = 2296.97, sent as 2297. Up is
  // negative in the event, and the last row shows that triggers have a dead zone too.
  const Case cases[] = {
      {Axis::leftX, 0.07, {5, 1, 1, 0, 0, 1}},
      {Axis::leftX, 0.0701, {5, 1, 1, 2297, 0, 1}},
      {Axis::leftY, 1.0, {5, 1, 2, -32767, 0, 1}},  // full up
      {Axis::rightX, 1.0, {5, 1, 3, 32767, 0, 1}},
      {Axis::rightY, -1.0, {5, 1, 4, 32767, 0, 1}},
      {Axis::leftTrigger, 1.0, {5, 1, 5, 65535, 0, 1}},
      {Axis::rightTrigger, 0.06, {5, 1, 6, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    move(*pad, c.axis, c.value);
    EXPECT_EQ(take(), Events{c.event}) << c.value;
  }
  EXPECT_EQ(published()[0].detail(), "Player 1 \u00b7 R2: 0");
  settings.deadzone = 0.3;
  // With the earlier dead zone this would send about 9502, which is 0.29 * 32767.
  move(*pad, Axis::leftX, 0.29);
  EXPECT_EQ(take(), (Events{{5, 1, 1, 0, 0, 1}})) << "the setting is read afresh";
}

TEST_F(ControllerMapping, TouchpadsSendTheHostsTouchSurfaceInBothSlots) {
  start();
  auto pad = touchPad();
  touch(*pad, 0, true, -1, 1);
  touch(*pad, 0, true, 0, 0);
  touch(*pad, 1, true, 1, -1);
  touch(*pad, 0, false, 0.5, 0.5);
  touch(*pad, 1, false, 1, -1);
  // Positions from -1 to 1 become 0 to 65535 with y turned over. For the lift at 0.5, 0.5, x is
  // 0.75 * 65535 = 49151 and y is 0.25 * 65535 = 16384, rounded. Action 2 covers first contact and
  // movement alike.
  EXPECT_EQ(take(), (Events{{9, 2, 0, 0, 0, 1},
                            {9, 2, 0, 32768, 32768, 1},
                            {9, 2, 1, 65535, 65535, 1},
                            {9, 0, 0, 49151, 16384, 1},
                            {9, 0, 1, 65535, 65535, 1}}));
  EXPECT_EQ(published()[0].detail(), "Connected") << "touches are no activity";
}

TEST_F(ControllerMapping, ACursorTouchpadTapsClicksAndDragsThePointer) {
  settings.gamepadTouchpad = true;
  start();
  auto pad = touchPad();
  touch(*pad, 1, true, 0.2, 0.2);
  touch(*pad, 1, false, 0.2, 0.2);
  EXPECT_EQ(take(), (Events{{3, 1, 2, 0, 0, 0}, {3, 0, 2, 0, 0, 0}})) << "a tap on the second surface: right click";
  touch(*pad, 0, true, 0, 0);
  touch(*pad, 0, false, 0, 0);
  EXPECT_EQ(take(), (Events{{3, 1, 1, 0, 0, 0}, {3, 0, 1, 0, 0, 0}}));

  touch(*pad, 0, true, 0, 0);
  // The first contact sets the reference; later positions send their difference from the one
  // before, 0.01 as 12, with y negated. No click can go out on contact, when a drag still looks
  // like a tap.
  touch(*pad, 0, true, 0.01, 0);
  touch(*pad, 0, true, 0.01, 0.01);
  touch(*pad, 0, false, 0.01, 0.01);
  EXPECT_EQ(take(), (Events{{2, 3, 0, 12, 0, 0}, {2, 3, 0, 0, -12, 0}})) << "a drag moves and clicks nothing";
}

TEST_F(ControllerMapping, ATouchpadClickEndsInTheModeItBeganIn) {
  start();
  auto pad = touchPad();
  settings.gamepadTouchpad = true;
  press(*pad, Button::touchpad);
  // The setting flips while the click is held; the release must still be a pointer one, or the
  // host's left button would stay down.
  settings.gamepadTouchpad = false;
  press(*pad, Button::touchpad, false);
  EXPECT_EQ(take(), (Events{{3, 1, 1, 0, 0, 0}, {3, 0, 1, 0, 0, 0}}));
  press(*pad, Button::touchpad);
  settings.gamepadTouchpad = true;
  press(*pad, Button::touchpad, false);
  EXPECT_EQ(take(), (Events{{4, 1, 16, 0, 0, 1}, {4, 0, 16, 0, 0, 1}}));
}

TEST_F(ControllerMapping, AHeldTouchpadClickIsReleasedWhenThePadGoes) {
  settings.gamepadTouchpad = true;
  start();
  auto pad = touchPad();
  press(*pad, Button::touchpad);
  take();
  detach(pad);
  // The pointer button goes up before the pad is withdrawn.
  EXPECT_EQ(take(), (Events{{3, 0, 1, 0, 0, 0}, {6, 2, 0, 0, 0, 1}}));
}

TEST_F(ControllerMapping, MotionIsSentOnlyInASessionAndOnlyWhatChanged) {
  start();
  auto pad = motionPad();
  pad->currentMotion = {{0, 0, -1}, {std::numbers::pi, 0, 100}};
  poll();
  EXPECT_TRUE(take().empty()) << "no session";

  runtime->beginSession();
  take();
  pad->currentMotion = {{0, 0, -1}, {std::numbers::pi, 0, 101}};
  poll();
  // Values go out in thousandths: acceleration as codes 1 to 3, rotation in degrees as 4 to 6. Pi
  // radians make 180000; 101 radians, about 5787 degrees, are held to 2048000.
  EXPECT_EQ(take(), (Events{{10, 1, 1, 0, 0, 1}, {10, 1, 2, 0, 0, 1}, {10, 1, 3, -1000, 0, 1},
                            {10, 1, 4, 180000, 0, 1}, {10, 1, 5, 0, 0, 1}, {10, 1, 6, 2048000, 0, 1}}))
      << "the first reading goes out whole";
  runtime->endSession();
  take();

  runtime->beginSession();
  take();
  // Rotation z changes too, but 101 and 102 both reach the 2048000 limit. The comparison is on the
  // values as sent, so nothing goes out for it.
  pad->currentMotion = {{0.5, 0, -1}, {std::numbers::pi, 0, 102}};
  poll();
  EXPECT_EQ(take(), (Events{{10, 1, 1, 500, 0, 1}})) << "the last values are kept across sessions";
}

TEST_F(ControllerMapping, HeldKeysAreReleasedWhenTheKeyboardGoes) {
  keyboard.setConnected(true);
  start();
  keyboard.key(42, true);  // evdev left Shift
  keyboard.key(30, true);  // evdev A
  keyboard.key(58, true);  // Caps Lock: not forwarded
  // A goes down a second time so that it counts as held at the disconnect. The evdev codes leave
  // as Windows virtual keys: 42 as 16, 30 as 65.
  keyboard.key(30, false);
  keyboard.key(30, true);
  EXPECT_EQ(take(), (Events{{1, 1, 16, 0, 0, 0}, {1, 1, 65, 0, 0, 0}, {1, 0, 65, 0, 0, 0}, {1, 1, 65, 0, 0, 0}}));
  keyboard.setConnected(false);
  queue.runPending();
  EXPECT_EQ(take(), (Events{{1, 0, 16, 0, 0, 0}, {1, 0, 65, 0, 0, 0}}));
}

TEST_F(ControllerMapping, AKeyboardConnectingLaterIsBound) {
  start();
  keyboard.setConnected(true);
  // Running the queue lets the runtime bind the keyboard before the key arrives.
  queue.runPending();
  keyboard.key(28, true);  // evdev Return
  EXPECT_EQ(take(), (Events{{1, 1, 13, 0, 0, 0}}));
}

}  // namespace
}  // namespace zyl::ui::test
