// A desktop lease's JSON input events, injected on recording parts.
#include "stream-host/desktop/mac_desktop_input_injector.hpp"

#include <gtest/gtest.h>

#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop/tests/helpers/input_fixture.hpp"

namespace zyl::host {
namespace {

using namespace input_test;
using platform::Json;

std::string failureOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const smart::DesktopWire::Failure& failure) {
    return failure.what();
  }
  return "";
}

Json key(int scan, bool extended, bool down) {
  return Json{{"kind", "key"}, {"scan", scan}, {"extended", extended}, {"down", down}};
}
Json button(int number, bool down) { return Json{{"kind", "button"}, {"button", number}, {"down", down}}; }
Json motion(const char* kind, int x, int y) { return Json{{"kind", kind}, {"x", x}, {"y", y}}; }
Json wheel(int delta, bool horizontal) { return Json{{"kind", "wheel"}, {"delta", delta}, {"horizontal", horizontal}}; }
Json gamepad(int eventKind, int player, int action, int code, std::int64_t x = 0, std::int64_t y = 0) {
  return Json{{"kind", "gamepad"}, {"player", player}, {"eventKind", eventKind}, {"action", action},
              {"code", code},      {"x", x},           {"y", y}};
}

class MacDesktopInputInjectorTest : public testing::Test {
 protected:
  Parts parts;
  MacDesktopInputInjector injector{kDisplay, parts.injector()};
  const InputPoint cursor{100, 100};
};

TEST_F(MacDesktopInputInjectorTest, KeysByScanCodeAndTheirRelease) {
  EXPECT_TRUE(injector.inject(key(0x2A, false, true)));   // left Shift
  EXPECT_TRUE(injector.inject(key(0x1C, true, true)));    // keypad Enter
  EXPECT_TRUE(injector.inject(key(0x1C, true, false)));
  EXPECT_FALSE(injector.inject(key(84, false, true)));    // no such key
  EXPECT_EQ(failureOf([&] { injector.inject(key(0, false, true)); }), "invalid_request");
  EXPECT_EQ(failureOf([&] { injector.inject(key(128, false, true)); }), "invalid_request");
  EXPECT_EQ(parts.sink->take(), (Events{RecordedInput::key(0x38, true), RecordedInput::key(0x4C, true),
                                        RecordedInput::key(0x4C, false)}));

  injector.neutral();
  EXPECT_EQ(parts.sink->take(), (Events{RecordedInput::key(0x38, false)}));
  injector.neutral();
  EXPECT_TRUE(parts.sink->events().empty());
}

TEST_F(MacDesktopInputInjectorTest, MotionDragsWithTheSmallestHeldButton) {
  EXPECT_TRUE(injector.inject(button(0, true)));
  EXPECT_TRUE(injector.inject(motion("relative", 10, 0)));
  EXPECT_TRUE(injector.inject(button(0, false)));
  EXPECT_TRUE(injector.inject(motion("relative", 0, 5)));
  EXPECT_TRUE(injector.inject(button(3, true)));
  EXPECT_TRUE(injector.inject(button(1, true)));
  EXPECT_TRUE(injector.inject(motion("absolute", 65535, 65535)));
  EXPECT_TRUE(injector.inject(button(1, false)));
  EXPECT_TRUE(injector.inject(motion("absolute", 0, 0)));
  const InputPoint last{100 + 1919, 50 + 1079};
  EXPECT_EQ(parts.sink->take(), (Events{RecordedInput::pointer(MouseEventType::leftDown, cursor, 0),
                                        RecordedInput::pointer(MouseEventType::leftDragged, {110, 100}, 0),
                                        RecordedInput::pointer(MouseEventType::leftUp, {110, 100}, 0),
                                        RecordedInput::pointer(MouseEventType::moved, {110, 105}, 0),
                                        RecordedInput::pointer(MouseEventType::otherDown, {110, 105}, 3),
                                        RecordedInput::pointer(MouseEventType::rightDown, {110, 105}, 1),
                                        RecordedInput::pointer(MouseEventType::rightDragged, last, 1),
                                        RecordedInput::pointer(MouseEventType::rightUp, last, 1),
                                        RecordedInput::pointer(MouseEventType::otherDragged, {100, 50}, 3)}));

  // neutral() lets go of button 3 where the pointer is.
  injector.neutral();
  EXPECT_EQ(parts.sink->take(), (Events{RecordedInput::pointer(MouseEventType::otherUp, {100, 50}, 3)}));
}

TEST_F(MacDesktopInputInjectorTest, RelativeMotionStaysOnTheDisplay) {
  EXPECT_TRUE(injector.inject(motion("relative", -32768, 32767)));
  EXPECT_TRUE(injector.inject(motion("relative", 32767, -32768)));
  EXPECT_EQ(parts.sink->take(), (Events{RecordedInput::pointer(MouseEventType::moved, {100, 50 + 1079}),
                                        RecordedInput::pointer(MouseEventType::moved, {100 + 1919, 50})}));
  EXPECT_EQ(failureOf([&] { injector.inject(motion("relative", 32768, 0)); }), "invalid_request");
  EXPECT_EQ(failureOf([&] { injector.inject(motion("absolute", 0, 65536)); }), "invalid_request");
}

TEST_F(MacDesktopInputInjectorTest, WhatIsCheckedBeforeTheMembers) {
  // No usable display: false before the members are read, even bad ones.
  parts.displays->set({});
  EXPECT_FALSE(injector.inject(motion("absolute", -1, 0)));
  EXPECT_FALSE(injector.inject(motion("relative", 0, 99999)));
  auto empty = platform::FakeDisplayService::active(kDisplay, 0, 0, 1920, 1080);
  empty.bounds.width = 0;
  parts.displays->set({empty});
  EXPECT_FALSE(injector.inject(motion("absolute", 1, 1)));
  // No cursor: a button is false before its members are read.
  parts.sink->setCursor(std::nullopt);
  EXPECT_FALSE(injector.inject(button(9, true)));
  // The key set comes first of all.
  EXPECT_EQ(failureOf([&] { injector.inject(Json{{"kind", "button"}, {"button", 0}}); }), "invalid_request");
  // A touch event kind is refused before the player is read.
  EXPECT_FALSE(injector.inject(gamepad(7, 9, 1, 1)));
  EXPECT_TRUE(parts.sink->events().empty());
}

TEST_F(MacDesktopInputInjectorTest, WheelInLines) {
  EXPECT_TRUE(injector.inject(wheel(240, false)));
  EXPECT_TRUE(injector.inject(wheel(-119, false)));
  EXPECT_TRUE(injector.inject(wheel(-360, true)));
  EXPECT_TRUE(injector.inject(wheel(12000, false)));
  EXPECT_EQ(failureOf([&] { injector.inject(wheel(12001, false)); }), "invalid_request");
  EXPECT_EQ(parts.sink->take(), (Events{RecordedInput::lines(2, 0), RecordedInput::lines(0, 0),
                                        RecordedInput::lines(0, -3), RecordedInput::lines(100, 0)}));
}

TEST_F(MacDesktopInputInjectorTest, TextUpToFourKilobytes) {
  const std::string longest(4096, 'x');
  EXPECT_TRUE(injector.inject(Json{{"kind", "text"}, {"text", longest}}));
  EXPECT_TRUE(injector.inject(Json{{"kind", "text"}, {"text", "Grüße ✓"}}));
  EXPECT_EQ(parts.sink->take(), (Events{RecordedInput::typed(longest), RecordedInput::typed("Grüße ✓")}));
  EXPECT_EQ(failureOf([&] { injector.inject(Json{{"kind", "text"}, {"text", std::string(4097, 'x')}}); }),
            "invalid_request");
  EXPECT_EQ(failureOf([&] { injector.inject(Json{{"kind", "text"}, {"text", ""}}); }), "invalid_request");
  EXPECT_EQ(failureOf([&] { injector.inject(Json{{"kind", "text"}, {"text", "a\nb"}}); }), "invalid_request");
}

TEST_F(MacDesktopInputInjectorTest, MalformedEvents) {
  const Json cases[] = {
      Json::array(),
      Json{{"kind", 1}},
      Json{{"kind", ""}},
      Json{{"kind", "key"}, {"scan", 30}, {"extended", false}},
      Json{{"kind", "key"}, {"scan", 30}, {"extended", false}, {"down", true}, {"repeat", false}},
      Json{{"kind", "key"}, {"scan", 30}, {"extended", 0}, {"down", true}},
      Json{{"kind", "key"}, {"scan", 30.5}, {"extended", false}, {"down", true}},
      Json{{"kind", "button"}, {"button", 5}, {"down", true}},
      Json{{"kind", "wheel"}, {"delta", "120"}, {"horizontal", false}},
      gamepad(11, 1, 1, 1),
      gamepad(4, 0, 1, 1),
      gamepad(4, 1, 256, 1),
      gamepad(4, 1, 1, 65536),
      gamepad(4, 1, 1, 1, 2147483648LL),
  };
  for (const auto& event : cases) {
    EXPECT_EQ(failureOf([&] { injector.inject(event); }), "invalid_request") << event.dump();
  }
  EXPECT_FALSE(injector.inject(Json{{"kind", "scroll"}}));
  EXPECT_TRUE(parts.sink->events().empty());
}

TEST_F(MacDesktopInputInjectorTest, ControllerEventsReachTheLeasesOwnControllers) {
  EXPECT_TRUE(injector.inject(gamepad(4, 2, 1, 1)));
  EXPECT_TRUE(injector.inject(gamepad(5, 2, 1, 1, -32767)));
  EXPECT_FALSE(injector.inject(gamepad(5, 2, 1, 1, -32768)));  // out of the axis range
  const auto devices = parts.hid->liveDevices();
  ASSERT_EQ(devices.size(), 4u);
  EXPECT_EQ(devices[1]->reports().size(), 3u);
  EXPECT_EQ((*devices[1]->lastReport())[0], 1);

  injector.neutral();
  EXPECT_EQ((*devices[1]->lastReport())[0], 0);
}

TEST_F(MacDesktopInputInjectorTest, PermittedMasks) {
  parts.sink->setTrusted(false);
  EXPECT_TRUE(injector.permitted(0));
  EXPECT_TRUE(injector.permitted(4));
  EXPECT_FALSE(injector.permitted(1));
  EXPECT_FALSE(injector.permitted(5));
  parts.sink->setTrusted(true);
  EXPECT_TRUE(injector.permitted(7));
  EXPECT_FALSE(injector.permitted(8));

  parts.sink->setConsoleAvailable(false);  // the login session is locked
  for (const int mask : {0, 1, 4, 7}) EXPECT_FALSE(injector.permitted(mask)) << mask;
  parts.sink->setConsoleAvailable(true);

  parts.displays->set({});
  EXPECT_FALSE(injector.permitted(0));

  // Without a controller backend only bit 4 goes.
  Parts noControllers;
  noControllers.hid = std::make_shared<platform::FakeVirtualHidBackend>(false);
  MacDesktopInputInjector without{kDisplay, noControllers.injector()};
  EXPECT_TRUE(without.permitted(3));
  EXPECT_FALSE(without.permitted(4));
  EXPECT_FALSE(without.inject(gamepad(4, 1, 1, 1)));
}

TEST_F(MacDesktopInputInjectorTest, ABatchKeepsTheDevicesItReadUntilItEnds) {
  injector.beginBatch();
  parts.sink->setConsoleAvailable(false);
  parts.displays->set({});
  EXPECT_TRUE(injector.permitted(3));
  EXPECT_TRUE(injector.inject(motion("absolute", 0, 0)));
  injector.endBatch();
  // Read afresh once the batch is over.
  EXPECT_FALSE(injector.permitted(0));
  parts.sink->setConsoleAvailable(true);
  EXPECT_FALSE(injector.inject(motion("absolute", 0, 0)));
  EXPECT_EQ(parts.sink->take().size(), 1u);
}

TEST_F(MacDesktopInputInjectorTest, FeedbackHandsBackTwentyRecordsAtATime) {
  EXPECT_TRUE(injector.feedback().empty());
  auto& outputs = injector.pad().gamepads().outputs();
  for (std::uint8_t player = 1; player <= 4; ++player) {
    for (std::uint8_t kind = 1; kind <= 5; ++kind) {
      MacGamepadOutput item{player, static_cast<MacGamepadOutput::Kind>(kind), 0xABCD, 0x00FF, 0x12, {}};
      if (kind == 4) item.adaptivePayload.assign(23, 0xEE);
      outputs.enqueue(std::vector{item});
    }
  }
  MacGamepadOutput extra{1, MacGamepadOutput::Kind::rumble, 1, 2, 0, {}};
  const auto first = injector.feedback();
  ASSERT_EQ(first.size(), 20u);
  EXPECT_EQ(first[0], "5a47504f03010100abcd00ff12" + std::string(38, '0'));
  for (const auto& text : first) {
    EXPECT_EQ(text.size(), 64u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  outputs.enqueue(std::vector{extra});
  EXPECT_EQ(injector.feedback(), std::vector<std::string>{"5a47504f030101000001000200" + std::string(38, '0')});
}

}  // namespace
}  // namespace zyl::host
