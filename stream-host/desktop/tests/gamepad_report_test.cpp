// A player's controller state: which events change it, and the input and
// feature reports it becomes for each emulated profile.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "stream-host/desktop/gamepad_profile.hpp"
#include "stream-host/desktop/virtual_gamepad_state.hpp"

namespace zyl::host {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Profile = MacVirtualGamepadProfile;

RemoteInputEvent event(std::uint8_t kind, std::uint8_t action, std::uint16_t code, std::int32_t x = 0, std::int32_t y = 0) {
  RemoteInputEvent e;
  e.playerID = 1;
  e.kind = kind;
  e.action = action;
  e.code = code;
  e.valueX = x;
  e.valueY = y;
  return e;
}

Bytes generic(const MacVirtualGamepadState& state) {
  Bytes report(15, 0);
  state.encodeGeneric(report);
  return report;
}
Bytes xbox(const MacVirtualGamepadState& state) {
  Bytes report(17, 0);
  state.encodeXboxSeries(report);
  return report;
}
Bytes sony(const MacVirtualGamepadState& state, bool dualShock4, std::uint8_t sequence = 0, std::uint64_t micros = 0) {
  Bytes report(64, 0);
  state.encodeSony(report, dualShock4, sequence, micros);
  return report;
}
int le16(const Bytes& report, std::size_t at) { return report[at] | (report[at + 1] << 8); }
int signed16(const Bytes& report, std::size_t at) { return static_cast<std::int16_t>(le16(report, at)); }

TEST(GamepadState, AppliesOnlyEventsInRange) {
  struct Case {
    const char* name;
    RemoteInputEvent event;
    bool accepted;
  };
  const Case cases[] = {
      {"button 16 press", event(4, 1, 16), true},
      {"button 17", event(4, 1, 17), false},
      {"button 0", event(4, 1, 0), false},
      {"button action 2", event(4, 2, 1), false},
      {"stick 32767", event(5, 1, 1, 32767), true},
      {"stick -32767", event(5, 1, 4, -32767), true},
      {"stick -32768", event(5, 1, 2, -32768), false},
      {"axis action 0", event(5, 0, 1, 5), false},
      {"trigger 65535", event(5, 1, 6, 65535), true},
      {"trigger 65536", event(5, 1, 5, 65536), false},
      {"trigger -1", event(5, 1, 5, -1), false},
      {"axis code 7", event(5, 1, 7, 0), false},
      {"reset action 2", event(6, 2, 0), true},
      {"reset action 3", event(6, 3, 0), false},
      {"type 4 with flags 7", event(8, 4, 7, 7), true},
      {"type 4 with flags 15", event(8, 4, 0, 15), true},
      {"type 5", event(8, 5, 0, 0), false},
      {"type code 8", event(8, 1, 8, 0), false},
      {"type flags 2 (even)", event(8, 1, 0, 2), false},
      {"type flags 5 (bit 2 without bit 1)", event(8, 1, 0, 5), false},
      {"type flags 13", event(8, 1, 0, 13), false},
      {"type flags 16", event(8, 1, 0, 17), false},
      {"touch contact 1", event(9, 1, 1, 65535, 65535), true},
      {"touch contact 2", event(9, 1, 2, 0, 0), false},
      {"touch action 3", event(9, 3, 0, 0, 0), false},
      {"touch y 65536", event(9, 1, 0, 0, 65536), false},
      {"motion 2048000", event(10, 1, 6, 2'048'000), true},
      {"motion 2048001", event(10, 1, 1, 2'048'001), false},
      {"motion code 7", event(10, 1, 7, 0), false},
      {"motion action 0", event(10, 0, 1, 0), false},
      {"key kind", event(1, 1, 0x41), false},
      {"touch as pointer", event(7, 1, 1, 0, 0), false},
  };
  for (const auto& c : cases) {
    MacVirtualGamepadState state;
    const auto before = state;
    EXPECT_EQ(state.apply(c.event), c.accepted) << c.name;
    if (!c.accepted) {
      EXPECT_EQ(state, before) << c.name;
    }
  }
}

TEST(GamepadState, ButtonsAxesMotionAndResetKeepingTheType) {
  MacVirtualGamepadState state;
  ASSERT_TRUE(state.apply(event(4, 1, 16)));
  EXPECT_EQ(state.buttons, 0x8000);
  ASSERT_TRUE(state.apply(event(4, 1, 1)));
  ASSERT_TRUE(state.apply(event(4, 0, 16)));
  EXPECT_EQ(state.buttons, 0x0001);
  ASSERT_TRUE(state.apply(event(5, 1, 3, -1200)));
  EXPECT_EQ(state.rightX, -1200);
  ASSERT_TRUE(state.apply(event(10, 1, 2, -1500)));
  ASSERT_TRUE(state.apply(event(10, 1, 6, 250)));
  EXPECT_FLOAT_EQ(state.acceleration[1], -1.5f);
  EXPECT_FLOAT_EQ(state.gyroscope[2], 0.25f);
  ASSERT_TRUE(state.apply(event(8, 2, 0, 3)));
  EXPECT_EQ(state.controllerType, 2);

  ASSERT_TRUE(state.apply(event(6, 0, 0)));
  MacVirtualGamepadState expected;
  expected.controllerType = 2;
  EXPECT_EQ(state, expected);
}

TEST(GamepadState, TouchContactsKeepTheirIdUntilLifted) {
  MacVirtualGamepadState state;
  ASSERT_TRUE(state.apply(event(9, 1, 0, 100, 200)));
  ASSERT_TRUE(state.apply(event(9, 2, 0, 150, 250)));
  EXPECT_EQ(state.touches[0], (MacVirtualGamepadState::Touch{true, 150, 250, 0}));
  ASSERT_TRUE(state.apply(event(9, 2, 1, 5, 5)));  // a move on an idle contact starts it
  EXPECT_EQ(state.touches[1].id, 1);
  ASSERT_TRUE(state.apply(event(9, 0, 0, 0, 0)));
  EXPECT_EQ(state.touches[0], (MacVirtualGamepadState::Touch{false, 0, 0, 0}));
  ASSERT_TRUE(state.apply(event(9, 1, 0, 1, 1)));
  EXPECT_EQ(state.touches[0].id, 2);

  // Ids use seven bits while the counter wraps at 256.
  state.nextTouchID = 0xFF;
  ASSERT_TRUE(state.apply(event(9, 0, 1, 0, 0)));
  ASSERT_TRUE(state.apply(event(9, 1, 1, 0, 0)));
  EXPECT_EQ(state.touches[1].id, 0x7F);
  EXPECT_EQ(state.nextTouchID, 0);
}

TEST(GamepadReports, NeutralReports) {
  const MacVirtualGamepadState neutral;
  Bytes expectedGeneric(15, 0);
  expectedGeneric[2] = 8;
  EXPECT_EQ(generic(neutral), expectedGeneric);

  const Bytes expectedXbox{0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(xbox(neutral), expectedXbox);

  const auto dualSense = sony(neutral, false);
  EXPECT_EQ(dualSense[0], 1);
  EXPECT_EQ((Bytes(dualSense.begin() + 1, dualSense.begin() + 5)), (Bytes{0x80, 0x80, 0x80, 0x80}));
  EXPECT_EQ(dualSense[8], 8);
  EXPECT_EQ(dualSense[33], 0x80);
  EXPECT_EQ(dualSense[37], 0x80);
  EXPECT_EQ(dualSense[53], 0x20);
  EXPECT_EQ(dualSense[54], 0x08);

  const auto ds4 = sony(neutral, true);
  EXPECT_EQ(ds4[5], 8);
  EXPECT_EQ(ds4[30], 0x1B);
  EXPECT_EQ(ds4[33], 1);
  EXPECT_EQ(ds4[35], 0x80);
  EXPECT_EQ(ds4[39], 0x80);
}

TEST(GamepadReports, WrongBufferLengthsAreLeftAlone) {
  MacVirtualGamepadState state;
  state.buttons = 0xFFFF;
  Bytes shortReport(14, 0xEE);
  state.encodeGeneric(shortReport);
  state.encodeXboxSeries(shortReport);
  state.encodeSony(shortReport, true, 1, 1);
  EXPECT_EQ(shortReport, Bytes(14, 0xEE));
}

TEST(GamepadReports, SticksAndTriggersScale) {
  struct Case {
    std::int16_t stick;
    int xboxStick, sonyStick, genericStick;
  };
  const Case sticks[] = {
      {-32768, 0, 0, -32767}, {-32767, 0, 0, -32767}, {0, 32768, 128, 0}, {32767, 65535, 255, 32767}, {-1, 32766, 127, -1},
  };
  for (const auto& c : sticks) {
    MacVirtualGamepadState state;
    state.leftY = c.stick;
    EXPECT_EQ(le16(xbox(state), 2), c.xboxStick) << c.stick;
    EXPECT_EQ(sony(state, false)[2], c.sonyStick) << c.stick;
    EXPECT_EQ(signed16(generic(state), 5), c.genericStick) << c.stick;
  }

  struct Trigger {
    std::uint16_t value;
    int xbox, sony;
  };
  for (const auto& c : {Trigger{0, 0, 0}, Trigger{32767, 511, 127}, Trigger{32768, 512, 128}, Trigger{65535, 1023, 255}}) {
    MacVirtualGamepadState state;
    state.rightTrigger = c.value;
    EXPECT_EQ(le16(xbox(state), 10), c.xbox) << c.value;
    EXPECT_EQ(sony(state, true)[9], c.sony) << c.value;
    EXPECT_EQ(sony(state, false)[6], c.sony) << c.value;
    EXPECT_EQ(le16(generic(state), 13), c.value);
    // R2's digital bit follows any pull of the trigger.
    EXPECT_EQ((sony(state, true)[6] & 0x08) != 0, c.value != 0);
  }
}

TEST(GamepadReports, HatSwitchFromTheDpad) {
  constexpr std::uint16_t up = 1 << 11, down = 1 << 12, left = 1 << 13, right = 1 << 14;
  struct Case {
    std::uint16_t buttons;
    int hat;  // 8 centred
  };
  const Case cases[] = {
      {0, 8}, {up, 0}, {up | right, 1}, {right, 2}, {down | right, 3}, {down, 4}, {down | left, 5}, {left, 6},
      {up | left, 7}, {up | down, 8}, {left | right, 8}, {up | down | left, 6}, {up | left | right, 0},
  };
  for (const auto& c : cases) {
    MacVirtualGamepadState state;
    state.buttons = c.buttons;
    EXPECT_EQ(generic(state)[2], c.hat) << c.buttons;
    EXPECT_EQ(xbox(state)[14], c.hat == 8 ? 0 : c.hat + 1) << c.buttons;
    EXPECT_EQ(sony(state, true)[5] & 0x0F, c.hat) << c.buttons;
    EXPECT_EQ(sony(state, false)[8] & 0x0F, c.hat) << c.buttons;
    // The D-pad is no button of its own in the generic report.
    EXPECT_EQ(le16(generic(state), 0), 0) << c.buttons;
  }
}

TEST(GamepadReports, ButtonPlacement) {
  struct Case {
    int code;
    int xboxByte, xboxBit;  // -1: not reported
    int sonyByte, sonyBit;  // DualShock 4 byte; DualSense is 3 bytes further
  };
  const Case cases[] = {
      {1, 12, 0, 5, 5},  {2, 12, 1, 5, 6},  {3, 12, 2, 5, 4},  {4, 12, 3, 5, 7},  {5, 12, 4, 6, 0},   {6, 12, 5, 6, 1},
      {7, 12, 6, 6, 4},  {8, 12, 7, 6, 5},  {9, 15, 0, 7, 0},  {10, 13, 0, 6, 6}, {11, 13, 1, 6, 7},  {16, -1, 0, 7, 1},
  };
  for (const auto& c : cases) {
    MacVirtualGamepadState state;
    state.buttons = static_cast<std::uint16_t>(1u << (c.code - 1));
    const auto x = xbox(state);
    Bytes expectedX = xbox(MacVirtualGamepadState{});
    if (c.xboxByte >= 0) expectedX[c.xboxByte] |= static_cast<std::uint8_t>(1u << c.xboxBit);
    EXPECT_EQ(x, expectedX) << c.code;

    for (const bool dualShock4 : {true, false}) {
      const auto report = sony(state, dualShock4);
      auto expected = sony(MacVirtualGamepadState{}, dualShock4);
      expected[c.sonyByte + (dualShock4 ? 0 : 3)] |= static_cast<std::uint8_t>(1u << c.sonyBit);
      EXPECT_EQ(report, expected) << c.code << (dualShock4 ? " DualShock 4" : " DualSense");
    }
    const int genericBits = c.code <= 11 ? 1 << (c.code - 1) : 0;
    EXPECT_EQ(le16(generic(state), 0), genericBits) << c.code;
  }
}

TEST(GamepadReports, SonyCounterTimeAndMotion) {
  MacVirtualGamepadState state;
  state.buttons = 1 << 8;  // home
  const auto ds4 = sony(state, true, 0x41, 0x1'0000'0010);
  EXPECT_EQ(ds4[7], 0x05);
  EXPECT_EQ(ds4[34], 0x41);
  EXPECT_EQ(le16(ds4, 10), 3);  // low 32 bits of the time: 16 µs × 3 / 16

  const auto dualSense = sony(state, false, 0x41, 0x1'0000'0010);
  EXPECT_EQ(dualSense[7], 0x41);
  EXPECT_EQ(dualSense[10], 0x01);
  EXPECT_EQ(le16(dualSense, 28) | (le16(dualSense, 30) << 16), 0x30);

  state.gyroscope = {1.5f, -2048.0f, 5000.0f};
  state.acceleration = {1.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()};
  const auto motion = sony(state, true);
  EXPECT_EQ(signed16(motion, 13), 24);
  EXPECT_EQ(signed16(motion, 15), -32768);
  EXPECT_EQ(signed16(motion, 17), 32767);
  EXPECT_EQ(signed16(motion, 19), 835);
  EXPECT_EQ(signed16(motion, 21), -418);
  EXPECT_EQ(signed16(motion, 23), 0);
  const auto motionSense = sony(state, false);
  EXPECT_EQ(signed16(motionSense, 16), 24);
  EXPECT_EQ(signed16(motionSense, 22), 835);
}

TEST(GamepadReports, TouchContacts) {
  MacVirtualGamepadState state;
  state.touches[0] = {true, 65535, 65535, 0x85};
  state.touches[1] = {false, 32768, 0, 3};
  const auto ds4 = sony(state, true);
  // x' 1919 = 0x77F, y' 941 = 0x3AD.
  EXPECT_EQ((Bytes(ds4.begin() + 35, ds4.begin() + 43)), (Bytes{0x05, 0x7F, 0xD7, 0x3A, 0x83, 0xC0, 0x03, 0x00}));
  const auto dualSense = sony(state, false);
  // y' 1079 = 0x437.
  EXPECT_EQ((Bytes(dualSense.begin() + 33, dualSense.begin() + 37)), (Bytes{0x05, 0x7F, 0x77, 0x43}));
}

TEST(GamepadFeatureReports, OnlySonyProfilesAnswerForPlayersOneToFour) {
  EXPECT_FALSE(featureReport(Profile::dualShock4, 0x05, 1));
  ASSERT_TRUE(featureReport(Profile::dualSense, 0x05, 1));
  EXPECT_EQ(featureReport(Profile::dualSense, 0x05, 1)->size(), 41u);
  for (const std::uint32_t id : {0x02u, 0x05u, 0x09u, 0x12u, 0x20u, 0xA3u, 0x102u}) {
    EXPECT_FALSE(featureReport(Profile::dualShock4, id, 5)) << id;
    EXPECT_FALSE(featureReport(Profile::dualSense, id, 0)) << id;
    EXPECT_FALSE(featureReport(Profile::generic, id, 1)) << id;
    EXPECT_FALSE(featureReport(Profile::xboxSeries, id, 1)) << id;
  }
  EXPECT_FALSE(featureReport(Profile::dualShock4, 0x102, 1));  // ids are not cut to a byte
}

TEST(GamepadFeatureReports, Contents) {
  const auto ds4 = *featureReport(Profile::dualShock4, 0x02, 2);
  const auto sense = *featureReport(Profile::dualSense, 0x05, 2);
  const int ds4Gyro[] = {8000, -8000, 8000, -8000, 8000, -8000};
  const int senseGyro[] = {8000, 8000, 8000, -8000, -8000, -8000};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(signed16(ds4, 7 + 2 * i), ds4Gyro[i]) << i;
    EXPECT_EQ(signed16(sense, 7 + 2 * i), senseGyro[i]) << i;
  }
  const int rest[] = {500, 500, 8192, -8192, 8192, -8192, 8192, -8192};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(signed16(ds4, 19 + 2 * i), rest[i]) << i;
    EXPECT_EQ(signed16(sense, 19 + 2 * i), rest[i]) << i;
  }
  EXPECT_EQ((Bytes(ds4.begin() + 1, ds4.begin() + 7)), Bytes(6, 0));

  const auto pairing = *featureReport(Profile::dualSense, 0x09, 3);
  EXPECT_EQ((Bytes(pairing.begin(), pairing.begin() + 7)), (Bytes{0x09, 3, 3, 0x4C, 0x59, 0x5A, 0x02}));
  EXPECT_EQ((*featureReport(Profile::dualShock4, 0x12, 4))[2], 2);

  const auto firmware4 = *featureReport(Profile::dualShock4, 0xA3, 1);
  const auto firmware5 = *featureReport(Profile::dualSense, 0x20, 1);
  EXPECT_EQ(std::string(firmware4.begin() + 1, firmware4.begin() + 12), "Oct 10 2026");
  EXPECT_EQ(std::string(firmware5.begin() + 1, firmware5.begin() + 12), "Oct 10 2026");
  EXPECT_EQ(firmware4[35], 1);
  EXPECT_EQ(firmware5[28], 1);
  EXPECT_EQ(firmware5[35], 0);
}

TEST(GamepadProfileSelection, RawValuesAndResolution) {
  using Selection = MacGamepadProfileSelection;
  for (const auto selection : {Selection::automatic, Selection::xboxSeries, Selection::dualShock4, Selection::dualSense, Selection::generic}) {
    EXPECT_EQ(gamepadProfileSelection(rawValue(selection)), selection);
  }
  EXPECT_FALSE(gamepadProfileSelection("Automatic"));
  const Profile automatic[] = {Profile::generic, Profile::xboxSeries, Profile::dualShock4, Profile::generic,
                               Profile::dualSense, Profile::generic};
  for (std::uint8_t type = 0; type < 6; ++type) {
    EXPECT_EQ(resolved(Selection::automatic, type), automatic[type]) << int(type);
    EXPECT_EQ(resolved(Selection::dualShock4, type), Profile::dualShock4);
    EXPECT_EQ(resolved(Selection::generic, type), Profile::generic);
  }
  EXPECT_EQ(resolved(Selection::automatic, 255), Profile::generic);
}

}  // namespace
}  // namespace zyl::host
