#include "platform/gamepad/sdl_gamepad_system.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>

#include "platform/gamepad/tests/support/virtual_controller.hpp"

namespace zyl::platform::gamepad {
namespace {

using testing::VirtualController;

std::shared_ptr<GamepadSystem> headlessSystem() {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  return sdlGamepadSystem();
}

std::shared_ptr<GamepadSource> sourceOf(const GamepadSystem& system, const VirtualController& controller) {
  for (const auto& source : system.sources()) {
    if (source->identity() == static_cast<std::uint64_t>(controller.id())) return source;
  }
  return nullptr;
}

TEST(SdlGamepadSystem, NamesTheTypesAndCapabilitiesOfVirtualControllers) {
  auto system = headlessSystem();
  VirtualController xbox(testing::kMicrosoft, testing::kXboxOne, "Virtual Xbox One");
  VirtualController dualSense(testing::kSony, testing::kDualSense, "Virtual DualSense");
  ASSERT_TRUE(xbox.attached() && dualSense.attached()) << SDL_GetError();
  system->update();
  EXPECT_TRUE(system->connected());
  auto first = sourceOf(*system, xbox);
  auto second = sourceOf(*system, dualSense);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->identity(), second->identity());
  EXPECT_TRUE(first->hasExtendedProfile());
  EXPECT_EQ(first->type(), ControllerType::xbox);
  EXPECT_EQ(second->type(), ControllerType::dualSense);
  for (auto locality : {MotorLocality::leftHandle, MotorLocality::rightHandle, MotorLocality::whole}) {
    EXPECT_TRUE(first->hasMotor(locality));
  }
  EXPECT_TRUE(second->hasLight());

  xbox.detach();
  system->update();
  EXPECT_EQ(sourceOf(*system, xbox), nullptr) << "an unplugged controller leaves the list";
  EXPECT_NE(sourceOf(*system, dualSense), nullptr);
}

TEST(SdlGamepadSystem, ReadsButtonsAndAxesWithUpPositive) {
  struct Case {
    const char* name;
    SDL_GameControllerAxis axis;
    Sint16 raw;
    Axis sampled;
    double expected;
  };
  const Case cases[] = {
      {"stick fully up", SDL_CONTROLLER_AXIS_LEFTY, -32768, Axis::leftY, 1.0},
      {"stick fully down", SDL_CONTROLLER_AXIS_RIGHTY, 32767, Axis::rightY, -1.0},
      {"stick fully left clamps", SDL_CONTROLLER_AXIS_LEFTX, -32768, Axis::leftX, -1.0},
      {"stick right", SDL_CONTROLLER_AXIS_RIGHTX, 32767, Axis::rightX, 1.0},
      {"trigger full", SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, Axis::rightTrigger, 1.0},
  };
  auto system = headlessSystem();
  VirtualController pad(testing::kMicrosoft, testing::kXboxOne, "Virtual Xbox One");
  ASSERT_TRUE(pad.attached()) << SDL_GetError();
  for (const auto& c : cases) {
    pad.move(c.axis, c.raw);
    system->update();
    auto source = sourceOf(*system, pad);
    ASSERT_TRUE(source);
    auto sample = source->sample();
    EXPECT_NEAR(sample[c.sampled], c.expected, 1e-9) << c.name;
    pad.move(c.axis, 0);
  }
  pad.press(SDL_CONTROLLER_BUTTON_GUIDE, true);
  pad.press(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  system->update();
  auto sample = sourceOf(*system, pad)->sample();
  for (std::size_t index = 0; index < sample.buttons.size(); ++index) {
    const bool pressed = index == static_cast<std::size_t>(Button::guide) || index == static_cast<std::size_t>(Button::dpadLeft);
    EXPECT_EQ(sample.buttons[index], pressed) << "button " << index + 1;
  }
}

TEST(SdlGamepadSystem, RumbleAndLightReachTheController) {
  auto system = headlessSystem();
  VirtualController pad(testing::kSony, testing::kDualSense, "Virtual DualSense");
  ASSERT_TRUE(pad.attached()) << SDL_GetError();
  system->update();
  auto source = sourceOf(*system, pad);
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->rumble(40000, 1000));
  EXPECT_TRUE(source->setLight(1, 2, 3));
  EXPECT_TRUE(source->rumble(0, 0));
  EXPECT_EQ(pad.rumbles, (std::vector<testing::VirtualRumble>{{40000, 1000}, {0, 0}}));
  EXPECT_EQ(pad.lights, (std::vector<testing::VirtualLight>{{1, 2, 3}}));
}

// SDL ends a rumble after its duration; a running level must outlast it.
TEST(SdlGamepadSystem, ARunningRumbleIsRenewedUntilSilenced) {
  auto system = headlessSystem();
  VirtualController pad(testing::kMicrosoft, testing::kXboxOne, "Virtual Xbox One");
  ASSERT_TRUE(pad.attached()) << SDL_GetError();
  system->update();
  ASSERT_TRUE(sourceOf(*system, pad)->rumble(30000, 20000));
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2600);
  while (std::chrono::steady_clock::now() < until) {
    system->update();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(pad.rumbles.empty());
  for (const auto& rumble : pad.rumbles) EXPECT_EQ(rumble, (testing::VirtualRumble{30000, 20000})) << "no stop in between";
}

}  // namespace
}  // namespace zyl::platform::gamepad
