// A native-stream receiver's input events, injected on recording parts.
#include "stream-host/desktop/mac_input_injector.hpp"

#include <gtest/gtest.h>

#include "stream-host/desktop/tests/helpers/input_fixture.hpp"

namespace zyl::host {
namespace {

using namespace input_test;

RemoteInputEvent event(std::uint8_t kind, std::uint8_t action, std::uint16_t code, std::int32_t x = 0,
                       std::int32_t y = 0, std::uint8_t player = 0) {
  RemoteInputEvent e;
  e.playerID = player;
  e.kind = kind;
  e.action = action;
  e.code = code;
  e.valueX = x;
  e.valueY = y;
  return e;
}

RemoteInputEvent touch(std::uint8_t action, std::uint16_t id) { return event(7, action, id, 0, 65535); }

class MacInputInjectorTest : public testing::Test {
 protected:
  Parts parts;
  std::unique_ptr<MacInputInjector> injector = parts.injector();
  // Touches land on the display's first column, last row.
  const InputPoint bottomLeft{100, 50 + 1079};
};

TEST(MacInputInjectorKeys, WindowsVirtualKeys) {
  const std::pair<std::uint16_t, std::optional<std::uint16_t>> cases[] = {
      {0x41, 0x00}, {0x5A, 0x06}, {0x30, 0x1D}, {0x39, 0x19}, {0x0D, 0x24}, {0x5D, 0x6E}, {0x6E, 0x41},
      {0xBA, 0x29}, {0xDE, 0x27}, {0x7B, 0x6F}, {0x61, 0x53},
      {0x14, std::nullopt},  // Caps Lock
      {0x2D, std::nullopt},  // Insert
      {0x7C, std::nullopt},  // F13
      {0x61 + 0x20, std::nullopt},  // lower-case letters are no virtual keys
  };
  for (const auto& [vk, key] : cases) EXPECT_EQ(MacInputInjector::keyCode(vk), key) << std::hex << vk;
}

TEST_F(MacInputInjectorTest, KeysNeedTrust) {
  EXPECT_TRUE(injector->inject(event(1, 1, 0x41)));
  EXPECT_TRUE(injector->inject(event(1, 0, 0x41)));
  EXPECT_FALSE(injector->inject(event(1, 2, 0x41)));
  EXPECT_FALSE(injector->inject(event(1, 1, 0x14)));
  EXPECT_EQ(parts.sink->take(), (Events{RecordedInput::key(0x00, true), RecordedInput::key(0x00, false)}));

  parts.sink->setTrusted(false);
  for (const auto& untrusted : {event(1, 1, 0x41), event(2, 0, 0, 1, 1), event(3, 1, 1), touch(1, 1)}) {
    EXPECT_FALSE(injector->inject(untrusted));
  }
  EXPECT_TRUE(parts.sink->events().empty());
  // Controllers need no trust.
  EXPECT_TRUE(injector->inject(event(4, 1, 1, 0, 0, 1)));
  EXPECT_FALSE(injector->inject(event(11, 1, 1)));
}

TEST_F(MacInputInjectorTest, PointerMotion) {
  EXPECT_TRUE(injector->inject(event(2, 2, 0, 65535, 0)));
  EXPECT_FALSE(injector->inject(event(2, 2, 0, 65536, 0)));
  EXPECT_FALSE(injector->inject(event(2, 2, 0, 0, -1)));
  EXPECT_TRUE(injector->inject(event(2, 2, 0, 0, 65535)));
  parts.sink->setCursor(InputPoint{2, 2});
  EXPECT_TRUE(injector->inject(event(2, 0, 0, -5, 3)));  // no clamping by the host
  EXPECT_TRUE(injector->inject(event(2, 3, 0, 10, 0)));
  EXPECT_FALSE(injector->inject(event(2, 1, 0, 10, 0)));
  EXPECT_EQ(parts.sink->take(), (Events{RecordedInput::pointer(MouseEventType::moved, {100 + 1919, 50}),
                                        RecordedInput::pointer(MouseEventType::moved, {100, 50 + 1079}),
                                        RecordedInput::pointer(MouseEventType::moved, {-3, 5}),
                                        RecordedInput::pointer(MouseEventType::moved, {7, 5})}));

  parts.sink->setCursor(std::nullopt);
  EXPECT_FALSE(injector->inject(event(2, 0, 0, 1, 1)));
  parts.displays->set({});
  EXPECT_FALSE(injector->inject(event(2, 2, 0, 1, 1)));
  EXPECT_TRUE(parts.sink->events().empty());
}

TEST_F(MacInputInjectorTest, ButtonsAndThePixelWheel) {
  EXPECT_TRUE(injector->inject(event(3, 7, 4, 99, -120)));
  EXPECT_TRUE(injector->inject(event(3, 1, 1)));
  EXPECT_TRUE(injector->inject(event(3, 0, 2)));
  EXPECT_TRUE(injector->inject(event(3, 1, 3)));
  EXPECT_FALSE(injector->inject(event(3, 1, 5)));
  EXPECT_FALSE(injector->inject(event(3, 2, 1)));
  const InputPoint cursor{100, 100};
  EXPECT_EQ(parts.sink->take(), (Events{RecordedInput::pixels(-120),
                                        RecordedInput::pointer(MouseEventType::leftDown, cursor, 0),
                                        RecordedInput::pointer(MouseEventType::rightUp, cursor, 1),
                                        RecordedInput::pointer(MouseEventType::otherDown, cursor, 2)}));
}

TEST_F(MacInputInjectorTest, TheFirstTouchDrivesTheLeftButton) {
  EXPECT_TRUE(injector->inject(touch(1, 3)));
  EXPECT_TRUE(injector->inject(touch(1, 5)));
  EXPECT_TRUE(injector->inject(touch(0, 3)));
  EXPECT_TRUE(injector->inject(touch(2, 5)));
  EXPECT_EQ(parts.sink->take(), (Events{RecordedInput::pointer(MouseEventType::leftDown, bottomLeft),
                                        RecordedInput::pointer(MouseEventType::moved, bottomLeft),
                                        RecordedInput::pointer(MouseEventType::leftUp, bottomLeft),
                                        RecordedInput::pointer(MouseEventType::leftDragged, bottomLeft)}));

  EXPECT_FALSE(injector->inject(touch(2, 11)));
  EXPECT_FALSE(injector->inject(touch(2, 3)));  // lifted already
  EXPECT_FALSE(injector->inject(touch(3, 5)));
  EXPECT_FALSE(injector->inject(event(7, 1, 4, 65536, 0)));
  EXPECT_TRUE(parts.sink->events().empty());
}

TEST_F(MacInputInjectorTest, ResetReleasesTheTouchPointerAndTheControllers) {
  ASSERT_TRUE(injector->inject(touch(1, 2)));
  ASSERT_TRUE(injector->inject(event(4, 1, 1, 0, 0, 1)));
  parts.sink->take();
  const auto generation = injector->gamepads().testGeneration();
  injector->resetGamepads();
  EXPECT_EQ(parts.sink->take(), (Events{RecordedInput::pointer(MouseEventType::leftUp, bottomLeft)}));
  EXPECT_EQ(injector->gamepads().testGeneration(), generation + 1);
  EXPECT_EQ((*parts.hid->liveDevices()[0]->lastReport())[0], 0);  // button 1 let go

  injector->resetGamepads();
  EXPECT_TRUE(parts.sink->events().empty());
  // The touch state is clear: a move of the old finger is nothing.
  EXPECT_FALSE(injector->inject(touch(2, 2)));
}

}  // namespace
}  // namespace zyl::host
