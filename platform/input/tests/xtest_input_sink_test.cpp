// The XTest sink against an Xvfb of the test's own, read back the way a
// client of that server sees it: pointer position and buttons, held keys,
// wheel clicks, typed text, and a blanked screen against a locked session.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
// Before Xlib, whose macros (True, False, Status) its headers would meet.
#include <dbus/dbus.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include "platform/input/input_sink.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/session_bus.hpp"
#include "tests/support/x_client.hpp"
#include "tests/support/xvfb_server.hpp"

namespace zyl::platform {
namespace {

using namespace std::chrono_literals;

class XTestSink : public testing::Test {
 protected:
  void SetUp() override {
    server = test::XvfbServer::start("1280x800x24");
    ASSERT_TRUE(server) << "Xvfb did not start";
    client = std::make_unique<test::XClient>(server->display());
    ASSERT_TRUE(client->open());
    sink = makeXTestInputSink(server->display());
  }
  std::unique_ptr<test::XvfbServer> server;
  std::unique_ptr<test::XClient> client;
  std::unique_ptr<InputSink> sink;
};

TEST_F(XTestSink, MovesThePointerAndPressesButtons) {
  EXPECT_TRUE(sink->trusted());
  ASSERT_TRUE(sink->postMouse(MouseEventType::moved, {300.4, 200.6}, 0));
  EXPECT_EQ(client->pointer(), std::make_pair(300, 201));
  EXPECT_EQ(sink->cursorPosition(), (InputPoint{300, 201}));

  ASSERT_TRUE(sink->postMouse(MouseEventType::leftDown, {310, 210}, 0));
  EXPECT_EQ(client->pointer(), std::make_pair(310, 210));
  EXPECT_NE(client->buttonMask() & Button1Mask, 0u);
  ASSERT_TRUE(sink->postMouse(MouseEventType::leftDragged, {320, 210}, 0));
  EXPECT_NE(client->buttonMask() & Button1Mask, 0u);
  ASSERT_TRUE(sink->postMouse(MouseEventType::leftUp, {320, 210}, 0));
  EXPECT_EQ(client->buttonMask() & Button1Mask, 0u);

  ASSERT_TRUE(sink->postMouse(MouseEventType::rightDown, {320, 210}, 1));
  EXPECT_NE(client->buttonMask() & Button3Mask, 0u);
  ASSERT_TRUE(sink->postMouse(MouseEventType::rightUp, {320, 210}, 1));
  EXPECT_FALSE(sink->postMouse(MouseEventType::otherDown, {320, 210}, 5));  // no such button
}

TEST_F(XTestSink, KeysByTheirPosition) {
  // Xvfb's keymap is evdev's: left Shift is keycode 50, A is 38.
  ASSERT_TRUE(sink->postKey(0x38, true));
  EXPECT_TRUE(client->keyHeld(KEY_LEFTSHIFT + 8));
  ASSERT_TRUE(sink->postKey(0x38, false));
  EXPECT_FALSE(client->keyHeld(KEY_LEFTSHIFT + 8));
  EXPECT_EQ(XKeysymToKeycode(client->display(), XK_a), KEY_A + 8);

  ASSERT_TRUE(sink->postKey(0x00, true));
  ASSERT_TRUE(sink->postKey(0x00, false));
  EXPECT_EQ(client->typed(1), "a");
  EXPECT_FALSE(sink->postKey(0x3F, true));  // Function: no such key here
}

TEST_F(XTestSink, TypesTextWhateverTheLayout) {
  ASSERT_TRUE(sink->postText("Grüße ✓"));
  EXPECT_EQ(client->typed(std::string("Grüße ✓").size()), "Grüße ✓");
}

TEST_F(XTestSink, WheelPixelsBecomeClicksWithTheRestCarried) {
  ASSERT_TRUE(sink->postMouse(MouseEventType::moved, {100, 100}, 0));
  ASSERT_TRUE(sink->postScrollPixels(100));
  EXPECT_TRUE(client->wheel(200ms).empty());
  ASSERT_TRUE(sink->postScrollPixels(30));  // 130: one click up, 10 kept
  EXPECT_EQ(client->wheel(), std::vector<unsigned>{4});
  ASSERT_TRUE(sink->postScrollPixels(-250));  // -240: two clicks down
  EXPECT_EQ(client->wheel(), (std::vector<unsigned>{5, 5}));
  ASSERT_TRUE(sink->postScrollLines(1, -2));
  EXPECT_EQ(client->wheel(), (std::vector<unsigned>{4, 7, 7}));
}

TEST_F(XTestSink, OneWheelEventScrollsAtMostAHundredClicks) {
  ASSERT_TRUE(sink->postMouse(MouseEventType::moved, {100, 100}, 0));
  ASSERT_TRUE(sink->postScrollPixels(50));
  ASSERT_TRUE(sink->postScrollPixels(std::numeric_limits<std::int32_t>::max()));
  EXPECT_EQ(client->wheel(), std::vector<unsigned>(100, 4));
  // Nothing of the excess (nor the 50 before it) is carried to the next event.
  ASSERT_TRUE(sink->postScrollPixels(119));
  EXPECT_TRUE(client->wheel(200ms).empty());
  ASSERT_TRUE(sink->postScrollPixels(std::numeric_limits<std::int32_t>::min()));
  EXPECT_EQ(client->wheel(), std::vector<unsigned>(100, 5));
  ASSERT_TRUE(sink->postScrollLines(std::numeric_limits<std::int32_t>::min(), 1'000));
  auto lines = client->wheel();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), 5u), 100);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), 6u), 100);
}

// logind on a bus of the test's own: answers the session's LockedHint
// with `locked`, and every other call with an error.
class FakeLogind {
 public:
  explicit FakeLogind(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(address.c_str(), &error);
    if (connection_ == nullptr || !dbus_bus_register(connection_, &error) ||
        dbus_bus_request_name(connection_, "org.freedesktop.login1", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
      const std::string why = error.message != nullptr ? error.message : "no connection";
      dbus_error_free(&error);
      throw std::runtime_error("the stand-in logind did not start: " + why);
    }
    serving_ = std::jthread([this](std::stop_token stop) {
      // The timeout only bounds how late the stop is seen.
      while (!stop.stop_requested() && dbus_connection_read_write(connection_, 50))
        while (DBusMessage* call = dbus_connection_pop_message(connection_)) {
          answer(call);
          dbus_message_unref(call);
        }
    });
  }
  ~FakeLogind() {
    serving_.request_stop();
    serving_.join();
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
  }

  std::atomic<bool> locked = false;
  std::atomic<int> asked = 0;

 private:
  void answer(DBusMessage* call) {
    if (dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL) return;
    DBusMessage* reply = nullptr;
    const char* interface = nullptr;
    const char* property = nullptr;
    if (dbus_message_is_method_call(call, "org.freedesktop.DBus.Properties", "Get") &&
        dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                              DBUS_TYPE_INVALID) &&
        std::string(interface) == "org.freedesktop.login1.Session" && std::string(property) == "LockedHint") {
      ++asked;
      reply = dbus_message_new_method_return(call);
      DBusMessageIter top, variant;
      const dbus_bool_t value = locked ? TRUE : FALSE;
      dbus_message_iter_init_append(reply, &top);
      dbus_message_iter_open_container(&top, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &variant);
      dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &value);
      dbus_message_iter_close_container(&top, &variant);
    } else {
      reply = dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_METHOD, "not part of this stand-in");
    }
    dbus_connection_send(connection_, reply, nullptr);
    dbus_connection_flush(connection_);
    dbus_message_unref(reply);
  }

  DBusConnection* connection_ = nullptr;
  std::jthread serving_;
};

// A remotely used host sits idle until its screen blanks; the first
// injected event wakes it, so blanking holds no input. A locked session
// does, and nothing to ask (no logind) is no lock.
TEST_F(XTestSink, ABlankedScreenTakesInputAndALockedSessionHoldsIt) {
  const test::SessionBus bus;
  const test::ScopedEnvironment systemBus("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
  EXPECT_TRUE(makeXTestInputSink(server->display())->consoleAvailable()) << "without logind";

  FakeLogind logind(bus.address());
  XForceScreenSaver(client->display(), ScreenSaverActive);
  XSync(client->display(), False);
  EXPECT_TRUE(makeXTestInputSink(server->display())->consoleAvailable()) << "blanked, unlocked";
  EXPECT_EQ(logind.asked, 1);

  logind.locked = true;
  EXPECT_FALSE(makeXTestInputSink(server->display())->consoleAvailable()) << "locked";
  XForceScreenSaver(client->display(), ScreenSaverReset);
  XSync(client->display(), False);
  EXPECT_FALSE(makeXTestInputSink(server->display())->consoleAvailable()) << "locked, screen awake";

  logind.locked = false;
  EXPECT_TRUE(makeXTestInputSink(server->display())->consoleAvailable()) << "unlocked again";
}

TEST(XTestSinkWithoutServer, NothingIsPosted) {
  const auto sink = makeXTestInputSink(":65000");
  EXPECT_FALSE(sink->trusted());
  EXPECT_FALSE(sink->consoleAvailable());
  EXPECT_FALSE(sink->cursorPosition());
  EXPECT_FALSE(sink->postKey(0x00, true));
  EXPECT_FALSE(sink->postMouse(MouseEventType::moved, {1, 1}, 0));
}

}  // namespace
}  // namespace zyl::platform
