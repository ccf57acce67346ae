// The player's desktop extensions applying a host's state and input replies:
// a captured session with one game controller on the fake source takes the
// input's JSON object as a state reply and as the feedback of an input
// reply. Never a crash, and a capture never survives a reply that makes the
// session unready or blocked.
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "platform/clock.hpp"
#include "platform/gamepad/fake_gamepad.hpp"
#include "platform/json.hpp"
#include "platform/main_queue.hpp"
#include "stream-player/extensions/desktop_extensions.hpp"

namespace {

using zyl::platform::Json;
using zyl::player::DesktopExtensions;

std::shared_ptr<DesktopExtensions> capturedExtensions(const std::shared_ptr<zyl::platform::gamepad::GamepadSystem>& pads,
                                                      bool signIn) {
  DesktopExtensions::Settings settings;
  settings.scopes = 4;
  settings.inputDevices = 7;
  settings.gamepadAvailable = true;
  settings.windowsSignIn = signIn;
  auto extensions = DesktopExtensions::make(settings, {}, pads, [] { return true; });
  extensions->markFrame(zyl::platform::monotonicNow());
  extensions->captured.publish(std::make_shared<const bool>(true));
  extensions->gamepads()->start();
  return extensions;
}

}  // namespace

ZYL_FUZZ_TARGET(player_extension_feedback) {
  if (input.empty()) return;
  Json reply;
  try {
    reply = zyl::platform::parseJson(std::string_view(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1));
  } catch (const std::exception&) {
    return;
  }
  if (!reply.is_object()) return;
  zyl::platform::TestMainQueue queue;
  auto pads = std::make_shared<zyl::platform::gamepad::FakeGamepadSystem>();
  pads->attach(zyl::platform::gamepad::ControllerType::dualSense, zyl::platform::gamepad::FakeMotors::handles, true);
  auto extensions = capturedExtensions(pads, (input[0] & 1) != 0);
  queue.runPending();  // the controllers' first poll finds the pad

  extensions->feedback(reply);
  ZYL_FUZZ_CHECK(extensions->gamepadTargets.current()->is_object());
  extensions->apply(reply);
  ZYL_FUZZ_CHECK(!extensions->isCaptured() || (extensions->isReady() && !extensions->isBlocked()));
  ZYL_FUZZ_CHECK(extensions->isCaptured() || extensions->events.empty());
  extensions->close();
  ZYL_FUZZ_CHECK(!extensions->isCaptured() && !extensions->isReady());
}
