// A desktop lease's input injected through XTest into an Xvfb of the
// test's own, read back by another client of that server.
#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include "platform/hid/fake_virtual_hid.hpp"
#include "stream-host/desktop/mac_desktop_input.hpp"
#include "stream-host/desktop/mac_desktop_input_injector.hpp"
#include "tests/support/x_client.hpp"
#include "tests/support/xvfb_server.hpp"

namespace zyl::host {
namespace {

using platform::Json;

// Injects desktop events into a private Xvfb server and checks the outcome through a second X
// client, so the assertions see what the server holds and not what the injector believes. SetUp()
// starts the server, connects the client and builds the injector for the server's main display,
// with a fake backend in place of virtual gamepad hardware. Most tests call the injector directly;
// one puts it behind a MacDesktopInput to follow a batch from frame to server.
class DesktopInputUnderXvfb : public testing::Test {
 protected:
  void SetUp() override {
    server = test::XvfbServer::start("1280x800x24");
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests can use the
    // pointers unchecked.
    ASSERT_TRUE(server) << "Xvfb did not start";
    client = std::make_unique<test::XClient>(server->display());
    ASSERT_TRUE(client->open());
    auto displays = platform::xrandrDisplayService(server->display());
    const auto main = displays->mainDisplay();
    ASSERT_TRUE(main);
    auto pad = std::make_unique<MacInputInjector>(
        std::make_unique<MacVirtualGamepadManager>(MacGamepadProfileSelection::automatic,
                                                   std::make_shared<platform::FakeVirtualHidBackend>()),
        platform::makeXTestInputSink(server->display()), displays);
    injector = std::make_unique<MacDesktopInputInjector>(*main, std::move(pad));
  }

  // Members are destroyed in reverse order: the injector goes first, while the server it releases
  // its keys on is still running, and the server goes last.
  std::unique_ptr<test::XvfbServer> server;
  std::unique_ptr<test::XClient> client;
  std::unique_ptr<MacDesktopInputInjector> injector;
};

TEST_F(DesktopInputUnderXvfb, PointerLandsWhereAsked) {
  EXPECT_TRUE(injector->permitted(7));
  // Absolute coordinates run from 0 to 65535 across the display, so the maximum lands on the last
  // pixel of 1280x800.
  ASSERT_TRUE(injector->inject(Json{{"kind", "absolute"}, {"x", 65535}, {"y", 65535}}));
  EXPECT_EQ(client->pointer(), std::make_pair(1279, 799));
  // Relative motion is in pixels: 1279 - 10 gives 1269, while 799 + 5 would leave the screen, so y
  // stays at 799.
  ASSERT_TRUE(injector->inject(Json{{"kind", "relative"}, {"x", -10}, {"y", 5}}));
  EXPECT_EQ(client->pointer(), std::make_pair(1269, 799));
  ASSERT_TRUE(injector->inject(Json{{"kind", "absolute"}, {"x", 32768}, {"y", 0}}));
  EXPECT_EQ(client->pointer(), std::make_pair(640, 0));
}

TEST_F(DesktopInputUnderXvfb, NeutralReleasesHeldKeysAndButtons) {
  ASSERT_TRUE(injector->inject(Json{{"kind", "key"}, {"scan", 0x2A}, {"extended", false}, {"down", true}}));
  // The extended flag tells the right Ctrl key from the left one, which shares scan code 0x1D.
  ASSERT_TRUE(injector->inject(Json{{"kind", "key"}, {"scan", 0x1D}, {"extended", true}, {"down", true}}));
  ASSERT_TRUE(injector->inject(Json{{"kind", "button"}, {"button", 0}, {"down", true}}));
  // X keycodes are the evdev codes plus 8, so KEY_LEFTSHIFT, 42, is read back as keycode 50.
  EXPECT_TRUE(client->keyHeld(KEY_LEFTSHIFT + 8));
  EXPECT_TRUE(client->keyHeld(KEY_RIGHTCTRL + 8));
  EXPECT_NE(client->buttonMask() & Button1Mask, 0u);

  injector->neutral();
  EXPECT_FALSE(client->keyHeld(KEY_LEFTSHIFT + 8));
  EXPECT_FALSE(client->keyHeld(KEY_RIGHTCTRL + 8));
  EXPECT_EQ(client->buttonMask() & Button1Mask, 0u);
}

TEST_F(DesktopInputUnderXvfb, NothingStaysHeldOnceTheLeasesInputIsGone) {
  // Moves the injector out of the fixture, whose own pointer is null from here on.
  auto shared = std::shared_ptr<MacDesktopInputInjector>(std::move(injector));
  auto input = std::make_unique<MacDesktopInput>(
      3, std::string(32, '5'), [shared](const Json& event) { return shared->inject(event); },
      [shared] { shared->neutral(); }, [] { return true; }, [] { return std::vector<std::string>{}; });
  // Leaves the closures as the injector's only owners, so it is destroyed together with `input`.
  shared.reset();
  const std::string owner = "owner";
  input->bind(owner);
  const auto captured = input->handle(Json{{"op", "capture"}, {"actionId", std::string(32, '1')}, {"owner", "user"}},
                                      {ExtensionWire::kControlRequest, 1, 0, 1}, owner);
  ASSERT_EQ(captured["status"], "completed") << captured.dump();
  const Json events = Json::array({Json{{"kind", "key"}, {"scan", 0x2A}, {"extended", false}, {"down", true}},
                                   Json{{"kind", "button"}, {"button", 0}, {"down", true}}});
  // Quotes the epoch from the capture's reply and the source given at construction; the batch
  // would be refused if either differed.
  const auto applied = input->handle(Json{{"op", "input"}, {"sourceGeneration", std::string(32, '5')},
                                          {"ownerEpoch", captured["ownerEpoch"]}, {"events", events}},
                                     {ExtensionWire::kInputRequest, 1, 0, 2}, owner);
  ASSERT_EQ(applied["status"], "applied");
  EXPECT_TRUE(client->keyHeld(KEY_LEFTSHIFT + 8));
  EXPECT_NE(client->buttonMask() & Button1Mask, 0u);

  input.reset();  // no close, no disconnect: the lease's input objects just go
  EXPECT_FALSE(client->keyHeld(KEY_LEFTSHIFT + 8));
  EXPECT_EQ(client->buttonMask() & Button1Mask, 0u);
}

TEST_F(DesktopInputUnderXvfb, AnInjectorLetsGoOfItsKeysWhenItGoes) {
  ASSERT_TRUE(injector->inject(Json{{"kind", "key"}, {"scan", 0x1D}, {"extended", true}, {"down", true}}));
  ASSERT_TRUE(injector->inject(Json{{"kind", "button"}, {"button", 1}, {"down", true}}));
  ASSERT_TRUE(client->keyHeld(KEY_RIGHTCTRL + 8));
  // No neutral() call comes first, so the release has to come from the destructor. The client and
  // the server outlive it and can still be asked.
  injector.reset();
  EXPECT_FALSE(client->keyHeld(KEY_RIGHTCTRL + 8));
  EXPECT_EQ(client->buttonMask() & Button3Mask, 0u);
}

TEST_F(DesktopInputUnderXvfb, TextArrivesInTheFocusedWindow) {
  ASSERT_TRUE(injector->inject(Json{{"kind", "text"}, {"text", "Grüße ✓"}}));
  // size() counts UTF-8 bytes, not characters: the seven characters here take 11 bytes.
  EXPECT_EQ(client->typed(std::string("Grüße ✓").size()), "Grüße ✓");
}

}  // namespace
}  // namespace zyl::host
