#include "platform/gamepad/fake_gamepad.hpp"

#include <algorithm>
#include <atomic>

#include "platform/notification_center.hpp"

namespace zyl::platform::gamepad {

namespace {
std::uint64_t nextIdentity() {
  static std::atomic<std::uint64_t> counter{1};
  return counter++;
}

HapticLocalities localitiesOf(FakeMotors motors) {
  switch (motors) {
    case FakeMotors::none:
      return {};
    case FakeMotors::handles:
      return {HapticLocality::defaultLocality, HapticLocality::handles, HapticLocality::leftHandle,
              HapticLocality::rightHandle};
    case FakeMotors::wholeOnly:
      return {HapticLocality::defaultLocality};
  }
  return {};
}
}  // namespace

FakeGamepad::FakeGamepad(ControllerType type, FakeMotors motors, bool light, bool extendedProfile)
    : localities(localitiesOf(motors)),
      identity_(nextIdentity()),
      type_(type),
      motors_(motors),
      light_(light),
      extendedProfile_(extendedProfile) {
  if (type == ControllerType::dualSense) category = "DualSense";
}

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

TouchPoint FakeGamepad::touch(std::size_t surface) const {
  return surface < std::min(touchSurfaces, touches.size()) ? touches[surface] : TouchPoint{};
}

bool FakeGamepad::setMotionActive(bool active) {
  if (failCalls || !motionSensors) return false;
  motionActivations.push_back(active);
  return true;
}

bool FakeGamepad::setPlayerIndex(std::optional<int> index) {
  if (failCalls || (index && (*index < 1 || *index > 4))) return false;
  player = index;
  playerIndices.push_back(index);
  return true;
}

bool FakeGamepad::setLevel(HapticLocality locality, int level) {
  if (failCalls || !localities.contains(locality)) return false;
  levels.push_back({locality, clampedLevel(level)});
  return true;
}

bool FakeGamepad::setTriggerEffect(TriggerSide side, const TriggerEffect& effect) {
  if (failCalls || !isDualSense()) return false;
  triggerEffects.push_back({side, effect});
  return true;
}

std::vector<std::shared_ptr<GamepadSource>> FakeGamepadSystem::sources() const {
  return {attached.begin(), attached.end()};
}

std::shared_ptr<FakeGamepad> FakeGamepadSystem::attach(ControllerType type, FakeMotors motors, bool light) {
  auto pad = std::make_shared<FakeGamepad>(type, motors, light);
  attach(pad);
  return pad;
}

void FakeGamepadSystem::attach(const std::shared_ptr<FakeGamepad>& pad) {
  attached.push_back(pad);
  NotificationCenter::defaultCenter().post(kGamepadDidConnect, {{kGamepadIdentityKey, pad->identityText()}});
}

void FakeGamepadSystem::detach(const std::shared_ptr<FakeGamepad>& pad) {
  const auto before = attached.size();
  std::erase(attached, pad);
  if (attached.size() != before) {
    NotificationCenter::defaultCenter().post(kGamepadDidDisconnect, {{kGamepadIdentityKey, pad->identityText()}});
  }
}

}  // namespace zyl::platform::gamepad
