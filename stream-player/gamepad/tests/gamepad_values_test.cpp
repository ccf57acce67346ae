/*
 * Sets single axes or buttons in a sample, converts it with gamepadValues() for a controller type
 * and checks the entry at a known index. Buttons come out as 0 or 1, sticks and triggers as scaled
 * integers.
 */
#include "stream-player/gamepad/gamepad_records.hpp"

#include <gtest/gtest.h>

namespace zyl::player {
namespace {

using platform::gamepad::Axis;
using platform::gamepad::Button;
using platform::gamepad::ControllerType;
using platform::gamepad::GamepadSample;

// Sticks scale by 32767 and triggers by 65535, after clamping to -1..1 and 0..1. The vertical axes
// change sign, so up at 1.0 becomes -32767. Half a stick is 16383.5, which rounds to 16384, and
// its negative to -16384.
TEST(GamepadValues, ScaleClampAndRoundHalvesAwayFromZero) {
  struct Case {
    const char* name;
    Axis axis;
    double value;
    std::size_t index;
    int expected;
  };
  const Case cases[] = {
      {"left stick fully up", Axis::leftY, 1.0, 17, -32767},
      {"right stick fully down", Axis::rightY, -1.0, 19, 32767},
      {"left stick past left", Axis::leftX, -1.5, 16, -32767},
      {"right stick half right", Axis::rightX, 0.5, 18, 16384},   // 16383.5
      {"right stick half left", Axis::rightX, -0.5, 18, -16384},  // away from zero
      {"half right trigger", Axis::rightTrigger, 0.5, 21, 32768},  // 32767.5
      {"trigger past full", Axis::leftTrigger, 1.2, 20, 65535},
      {"trigger below zero", Axis::leftTrigger, -0.3, 20, 0},
  };
  for (const auto& c : cases) {
    GamepadSample sample;
    sample[c.axis] = c.value;
    EXPECT_EQ(gamepadValues(sample, ControllerType::xbox)[c.index], c.expected) << c.name;
  }
}

TEST(GamepadValues, TouchpadCountsOnlyOnDualShockAndDualSense) {
  GamepadSample sample;
  sample[Button::touchpad] = true;
  // Guide is pressed in the same sample to show that the controller type suppresses the touchpad
  // entry alone.
  sample[Button::guide] = true;
  for (const auto& [type, touchpad] : {std::pair{ControllerType::dualShock, 1}, std::pair{ControllerType::dualSense, 1},
                                       std::pair{ControllerType::xbox, 0}, std::pair{ControllerType::nintendoSwitch, 0},
                                       std::pair{ControllerType::other, 0}}) {
    const auto values = gamepadValues(sample, type);
    EXPECT_EQ(values[15], touchpad) << static_cast<int>(type);
    EXPECT_EQ(values[10], 1) << "home is button 11";
  }
}

}  // namespace
}  // namespace zyl::player
