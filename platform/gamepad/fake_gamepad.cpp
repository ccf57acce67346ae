#include "platform/gamepad/fake_gamepad.hpp"

#include <algorithm>
#include <atomic>

namespace zyl::platform::gamepad {

namespace {
std::uint64_t nextIdentity() {
  static std::atomic<std::uint64_t> counter{1};
  return counter++;
}
}  // namespace

FakeGamepad::FakeGamepad(ControllerType type, FakeMotors motors, bool light, bool extendedProfile)
    : identity_(nextIdentity()), type_(type), motors_(motors), light_(light), extendedProfile_(extendedProfile) {}

bool FakeGamepad::hasMotor(MotorLocality locality) const {
  switch (motors_) {
    case FakeMotors::none:
      return false;
    case FakeMotors::handles:
      return true;
    case FakeMotors::wholeOnly:
      return locality == MotorLocality::whole;
  }
  return false;
}

bool FakeGamepad::rumble(std::uint16_t low, std::uint16_t high) {
  if (failCalls) return false;
  rumbles.push_back({low, high});
  return true;
}

bool FakeGamepad::setLight(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  if (failCalls) return false;
  lights.push_back({red, green, blue});
  return true;
}

std::vector<std::shared_ptr<GamepadSource>> FakeGamepadSystem::sources() const {
  return {attached.begin(), attached.end()};
}

std::shared_ptr<FakeGamepad> FakeGamepadSystem::attach(ControllerType type, FakeMotors motors, bool light) {
  attached.push_back(std::make_shared<FakeGamepad>(type, motors, light));
  return attached.back();
}

void FakeGamepadSystem::detach(const std::shared_ptr<FakeGamepad>& pad) {
  std::erase(attached, pad);
}

}  // namespace zyl::platform::gamepad
