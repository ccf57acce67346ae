/*
 * Feeds hand-built 32-byte feedback records to the gamepads object and compares the calls that
 * reached a fake pad. The tests attach the pad first, then call start() and poll() once, so that
 * the pad is player 1 before feedback() runs. The pad keeps its rumble and light calls in order,
 * which lets a test check the sequence as well as the final state.
 */
#include <gtest/gtest.h>

#include <optional>

#include "stream-player/gamepad/tests/gamepad_fixture.hpp"

namespace zyl::player {
namespace {

using platform::gamepad::ControllerType;
using platform::gamepad::FakeLight;
using platform::gamepad::FakeMotors;
using platform::gamepad::FakeRumble;

// Two-byte values go in high byte first: 32768 becomes 0x80, 0x00 in bytes 8 and 9. Byte 7 and
// bytes 13 to 31 stay zero.
std::vector<std::uint8_t> output(int player, int kind, std::uint16_t first, std::uint16_t second, std::uint8_t third = 0) {
  std::vector<std::uint8_t> bytes(32, 0);
  bytes[0] = 'Z', bytes[1] = 'G', bytes[2] = 'P', bytes[3] = 'O', bytes[4] = 3;
  bytes[5] = static_cast<std::uint8_t>(player);
  bytes[6] = static_cast<std::uint8_t>(kind);
  bytes[8] = first >> 8, bytes[9] = first & 0xff, bytes[10] = second >> 8, bytes[11] = second & 0xff;
  bytes[12] = third;
  return bytes;
}

TEST(GamepadFeedback, RumbleAndLightReachThePadOfThatPlayer) {
  struct Case {
    const char* name;
    FakeMotors motors;
    std::vector<std::uint8_t> record;
    std::vector<FakeRumble> rumbles;
    std::vector<FakeLight> lights;
  };
  // These three records differ from the first, accepted case in one respect each, so an empty
  // result can be put down to that difference.
  auto shorter = output(1, 1, 65535, 0);
  shorter.pop_back();
  auto version2 = output(1, 1, 65535, 0);
  version2[4] = 2;
  auto magic = output(1, 1, 65535, 0);
  magic[3] = 'X';
  // Motors are driven one after the other and each call reports both levels, so 32768/65535 gives
  // {32768, 0} and then {32768, 65535}. A motor that stays at zero adds no call. For light, the
  // low byte of each 16-bit value counts: 0xAA10 gives 0x10.
  const Case cases[] = {
      {"left full, right silent", FakeMotors::handles, output(1, 1, 65535, 0), {{65535, 0}}, {}},
      {"both handles", FakeMotors::handles, output(1, 1, 32768, 65535), {{32768, 0}, {32768, 65535}}, {}},
      {"whole controller takes the larger", FakeMotors::wholeOnly, output(1, 1, 65535, 0), {{65535, 65535}}, {}},
      {"no motors", FakeMotors::none, output(1, 1, 65535, 65535), {}, {}},
      {"0/0 on silent motors", FakeMotors::handles, output(1, 1, 0, 0), {}, {}},
      {"31 bytes", FakeMotors::handles, shorter, {}, {}},
      {"version 2", FakeMotors::handles, version2, {}, {}},
      {"other magic", FakeMotors::handles, magic, {}, {}},
      {"absent player 3", FakeMotors::handles, output(3, 1, 65535, 65535), {}, {}},
      {"trigger rumble ignored", FakeMotors::handles, output(1, 3, 65535, 65535), {}, {}},
      {"light colour", FakeMotors::handles, output(1, 2, 0xAA10, 0xBB20, 0x30), {}, {{0x10, 0x20, 0x30}}},
  };
  for (const auto& c : cases) {
    // A new fixture for each case keeps recorded calls and running motors from carrying over.
    testing::GamepadsFixture f;
    auto pad = f.fake->attach(ControllerType::dualSense, c.motors, true);
    f.gamepads->start();
    f.poll();
    f.gamepads->feedback(c.record);
    EXPECT_EQ(pad->rumbles, c.rumbles) << c.name;
    EXPECT_EQ(pad->lights, c.lights) << c.name;
  }
}

TEST(GamepadFeedback, ZeroStopsARunningRumble) {
  testing::GamepadsFixture f;
  auto pad = f.fake->attach(ControllerType::xbox);
  f.gamepads->start();
  f.poll();
  f.gamepads->feedback(output(1, 1, 65535, 0));
  // This zero gets through because the left motor is running; on silent motors the same record
  // makes no call.
  f.gamepads->feedback(output(1, 1, 0, 0));
  EXPECT_EQ(pad->rumbles, (std::vector<FakeRumble>{{65535, 0}, {0, 0}}));
}

TEST(GamepadFeedback, ALightlessControllerIgnoresColour) {
  testing::GamepadsFixture f;
  auto pad = f.fake->attach(ControllerType::xbox, FakeMotors::handles, false);
  f.gamepads->start();
  f.poll();
  f.gamepads->feedback(output(1, 2, 1, 2, 3));
  EXPECT_TRUE(pad->lights.empty());
}

TEST(GamepadFeedback, ARefusedRumbleSilencesTheMotor) {
  testing::GamepadsFixture f;
  auto pad = f.fake->attach(ControllerType::xbox);
  f.gamepads->start();
  f.poll();
  pad->failCalls = true;
  f.gamepads->feedback(output(1, 1, 65535, 0));
  // Calls work again before the zero is sent, so a needless stop would show up in the recorded
  // rumbles.
  pad->failCalls = false;
  f.gamepads->feedback(output(1, 1, 0, 0));
  EXPECT_TRUE(pad->rumbles.empty()) << "a silenced motor has nothing left to stop";
  EXPECT_FALSE(f.gamepads->pads.front().low->running());
}

}  // namespace
}  // namespace zyl::player
