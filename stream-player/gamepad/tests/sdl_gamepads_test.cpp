/*
 * Drives the gamepads object through the SDL backend, with two virtual controllers in place of
 * hardware. SetUp() attaches both, starts the gamepads and uses up the first poll, which reports
 * the whole initial state. After that a test changes a controller and polls for the resulting
 * records, or sends feedback and reads what the virtual controller received.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/gamepad/sdl_gamepad_system.hpp"
#include "platform/gamepad/tests/support/virtual_controller.hpp"
#include "stream-player/gamepad/tests/gamepad_fixture.hpp"

namespace zyl::player {
namespace {

using platform::gamepad::testing::VirtualController;
using platform::gamepad::testing::VirtualLight;
using platform::gamepad::testing::VirtualRumble;
using testing::Sent;

// The variable is set before the system is created because SDL reads it when it initialises video;
// the dummy driver needs no display.
std::shared_ptr<platform::gamepad::GamepadSystem> headlessSdl() {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  return platform::gamepad::sdlGamepadSystem();
}

// Values are split high byte first, so 1000 is stored as 0x03, 0xE8.
std::vector<std::uint8_t> output(int player, int kind, std::uint16_t first, std::uint16_t second, std::uint8_t third = 0) {
  std::vector<std::uint8_t> bytes(32, 0);
  bytes[0] = 'Z', bytes[1] = 'G', bytes[2] = 'P', bytes[3] = 'O', bytes[4] = 3;
  bytes[5] = static_cast<std::uint8_t>(player);
  bytes[6] = static_cast<std::uint8_t>(kind);
  bytes[8] = first >> 8, bytes[9] = first & 0xff, bytes[10] = second >> 8, bytes[11] = second & 0xff;
  bytes[12] = third;
  return bytes;
}

struct SdlGamepads : ::testing::Test {
  // The order of these members matters: SDL has to be up before the virtual controllers attach,
  // and `f` takes `sdl` in its initialiser. On destruction the fixture goes first, while
  // controllers and backend still exist.
  std::shared_ptr<platform::gamepad::GamepadSystem> sdl = headlessSdl();
  VirtualController xbox{platform::gamepad::testing::kMicrosoft, platform::gamepad::testing::kXboxOne, "Virtual Xbox One"};
  VirtualController dualSense{platform::gamepad::testing::kSony, platform::gamepad::testing::kDualSense,
                              "Virtual DualSense"};
  testing::GamepadsFixture f{sdl};

  void SetUp() override {
    ASSERT_TRUE(xbox.attached() && dualSense.attached()) << SDL_GetError();
    dualSense.mapTouchpad();
    f.gamepads->start();
    const auto sent = f.poll();
    // Two opening records and 22 values for each of the two controllers make 48. The opening pairs
    // of both controllers come before the 44 values.
    ASSERT_EQ(sent.size(), 2u * (2 + 22));
    EXPECT_EQ(sent[0], (Sent{1, 8, 1, 0, 7})) << "an Xbox with motors";
    EXPECT_EQ(sent[1], (Sent{1, 6, 1, 0, 0}));
    EXPECT_EQ(sent[2], (Sent{2, 8, 4, 0, 7})) << "a DualSense with motors";
    EXPECT_EQ(sent[3], (Sent{2, 6, 1, 0, 0}));
  }
};

TEST_F(SdlGamepads, ChangesOnTheControllersBecomeRecords) {
  struct Case {
    const char* name;
    std::function<void(bool)> change;  // true applies, false undoes
    std::vector<Sent> expected;
  };
  // A button record carries the button number in `code` (A is 1, home 11), an axis record the axis
  // number in `code` and the value in `x`. SDL's vertical axis already points down, so fully up is
  // -32768 there and comes out as -32767. A full trigger goes from 32767 to 65535.
  const Case cases[] = {
      {"A on the Xbox", [&](bool on) { xbox.press(SDL_CONTROLLER_BUTTON_A, on); }, {{1, 4, 1, 1, 0}}},
      {"home on the DualSense", [&](bool on) { dualSense.press(SDL_CONTROLLER_BUTTON_GUIDE, on); }, {{2, 4, 1, 11, 0}}},
      {"d-pad right", [&](bool on) { xbox.press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, on); }, {{1, 4, 1, 15, 0}}},
      {"touchpad on the DualSense", [&](bool on) { dualSense.press(SDL_CONTROLLER_BUTTON_TOUCHPAD, on); },
       {{2, 4, 1, 16, 0}}},
      {"left stick fully up", [&](bool on) { xbox.move(SDL_CONTROLLER_AXIS_LEFTY, on ? -32768 : 0); }, {{1, 5, 1, 2, -32767}}},
      {"right stick fully down", [&](bool on) { dualSense.move(SDL_CONTROLLER_AXIS_RIGHTY, on ? 32767 : 0); },
       {{2, 5, 1, 4, 32767}}},
      {"left stick fully left", [&](bool on) { xbox.move(SDL_CONTROLLER_AXIS_LEFTX, on ? -32768 : 0); }, {{1, 5, 1, 1, -32767}}},
      {"right trigger full", [&](bool on) { dualSense.move(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, on ? 32767 : 0); },
       {{2, 5, 1, 6, 65535}}},
  };
  for (const auto& c : cases) {
    c.change(true);
    EXPECT_EQ(f.poll(), c.expected) << c.name;
    c.change(false);
    // Polls away the records of the undo; otherwise they would turn up in the next case's result.
    f.poll();
  }
}

TEST_F(SdlGamepads, HostFeedbackReachesTheControllers) {
  f.gamepads->feedback(output(2, 1, 65535, 0));
  f.gamepads->feedback(output(2, 1, 0, 0));
  EXPECT_EQ(dualSense.rumbles, (std::vector<VirtualRumble>{{65535, 0}, {0, 0}}));
  // Feedback for player 2 must leave player 1's controller alone.
  EXPECT_TRUE(xbox.rumbles.empty());

  f.gamepads->feedback(output(2, 2, 0x0012, 0x0034, 0x56));
  EXPECT_EQ(dualSense.lights, (std::vector<VirtualLight>{{0x12, 0x34, 0x56}}));

  f.gamepads->feedback(output(1, 1, 1000, 2000));
  f.gamepads->stop();
  // Both starting and stopping go motor by motor: 1000/2000 arrives as {1000, 0} and {1000, 2000},
  // then stop() clears the left motor and after it the right one.
  EXPECT_EQ(xbox.rumbles, (std::vector<VirtualRumble>{{1000, 0}, {1000, 2000}, {0, 2000}, {0, 0}}))
      << "stopping silences each motor";
}

TEST_F(SdlGamepads, AnUnpluggedControllerFreesItsNumber) {
  xbox.detach();
  EXPECT_EQ(f.poll(), (std::vector<Sent>{{1, 6, 2, 0, 0}}));
  // Still true because the DualSense remains attached.
  EXPECT_TRUE(DesktopGamepads::connected(*sdl));
}

}  // namespace
}  // namespace zyl::player
