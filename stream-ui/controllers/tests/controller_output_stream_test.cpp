// The host's output end to end: the stream receiver's fake host (a second
// process, in the test process's own network) streams to the coordinator's
// receiver and sends a rumble, a colour, an adaptive-trigger effect and
// player lights; an SDL virtual DualSense bound as player 1 receives them,
// and the stream's stop silences it and gives SDL's player index back.
#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gamepad/sdl_gamepad_system.hpp"
#include "platform/gamepad/tests/support/virtual_controller.hpp"
#include "platform/gamepad/trigger_effect.hpp"
#include "stream-ui/coordinator/tests/host_stream_support.hpp"

namespace zyl::ui {
namespace {

namespace gamepad = platform::gamepad;
using gamepad::testing::VirtualController;
using gamepad::testing::VirtualLight;
using gamepad::testing::VirtualRumble;
using T = ZYLMobileCoordinatorTesting;

// One gamepad output message for player 1, as the fake host's option takes it.
std::string message(std::uint8_t kind, std::vector<std::uint8_t> payload) {
  std::array<std::uint8_t, 32> bytes{'Z', 'G', 'P', 'O', 3, 1, kind, 0};
  std::copy(payload.begin(), payload.end(), bytes.begin() + 8);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const auto byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

std::vector<std::uint8_t> report(gamepad::TriggerSide side, const gamepad::TriggerEffect& effect) {
  const auto made = gamepad::dualSenseTriggerReport(side, effect);
  return {made.begin(), made.end()};
}

template <class V>
bool has(const std::vector<V>& seen, const V& value) {
  return std::find(seen.begin(), seen.end(), value) != seen.end();
}

class ControllerOutputStream : public test::HostStreamFixture {
 protected:
  void SetUp() override {
    test::HostStreamFixture::SetUp();
    if (IsSkipped()) return;
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    system = gamepad::sdlGamepadSystem();
    controllers = [system = system] {
      return ZYLControllerPlatform::over(system, gamepad::KeyboardSource::shared());
    };
  }
  static int sdlPlayerIndex(const VirtualController& pad) {
    return SDL_GameControllerGetPlayerIndex(SDL_GameControllerFromInstanceID(pad.id()));
  }
  std::shared_ptr<gamepad::GamepadSystem> system;
};

TEST_F(ControllerOutputStream, TheHostsOutputPlaysOnTheBoundDualSenseAndTheStopGivesItBack) {
  // A pad that came and went first: the DualSense keeps the second index SDL gave out.
  VirtualController earlier(gamepad::testing::kMicrosoft, gamepad::testing::kXboxOne, "Virtual Xbox One");
  VirtualController dualSense(gamepad::testing::kSony, gamepad::testing::kDualSense, "Virtual DualSense");
  ASSERT_TRUE(earlier.attached() && dualSense.attached()) << SDL_GetError();
  earlier.detach();
  system->update();
  const int original = sdlPlayerIndex(dualSense);
  ASSERT_NE(original, 0) << "SDL's own index must differ from the host's";

  const auto coordinator = makeListening(false);
  T::startGameControllers(*coordinator);
  runUntil([&] { return coordinator->presentation()->controllers.size() == 1; });
  EXPECT_EQ(coordinator->presentation()->controllers[0].id(), "sdl:" + std::to_string(dualSense.id()));

  const std::vector<std::string> outputs{
      message(1, {0xff, 0xff, 0x00, 0x00}),             // rumble: low motor full, high off
      message(2, {0x00, 255, 0x00, 0, 10}),             // colour 255, 0, 10
      message(4, {0x08, 0x01, 0x00, 10, 200}),          // left trigger: feedback from 10 at 200
      message(5, {0x00, 0x01, 0x00, 0x00}),             // player light 1, none blinking
  };
  std::vector<std::string> options{"--seconds", "60", "--linger", "1"};
  for (const auto& output : outputs) options.insert(options.end(), {"--gamepad-output", output});
  test::FakeHostProcess host(hostKeychain, deviceIdentity->fingerprint(), options);
  ASSERT_EQ(cast(*coordinator, host).status, 202);

  const auto feedback = report(gamepad::TriggerSide::left, gamepad::TriggerEffect::feedback(10 / 255.0F, 200 / 255.0F));
  runUntil([&] {
    return coordinator->presentation()->streaming && has(dualSense.rumbles, VirtualRumble{65535, 0}) &&
           has(dualSense.lights, VirtualLight{255, 0, 10}) && has(dualSense.effects, feedback) &&
           has(dualSense.playerIndices, 0);
  });
  EXPECT_EQ(sdlPlayerIndex(dualSense), 0) << "player 1";
  for (const auto& line : outputs) EXPECT_TRUE(host.saw("gamepad-output " + line)) << line;

  stopFromHost(*coordinator);
  runUntil([&] { return !coordinator->presentation()->streaming && dualSense.rumbles.back() == VirtualRumble{0, 0}; });
  EXPECT_EQ(sdlPlayerIndex(dualSense), original);
  ASSERT_FALSE(dualSense.playerIndices.empty());
  EXPECT_EQ(dualSense.playerIndices.back(), original);
  ASSERT_GE(dualSense.effects.size(), 2u);
  const auto off = gamepad::TriggerEffect::off();
  EXPECT_EQ(dualSense.effects[dualSense.effects.size() - 2], report(gamepad::TriggerSide::left, off));
  EXPECT_EQ(dualSense.effects.back(), report(gamepad::TriggerSide::right, off));
  runUntil([&] { return host.saw("closed") || host.ended(); });
}

}  // namespace
}  // namespace zyl::ui
