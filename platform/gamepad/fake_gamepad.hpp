#pragma once
// In-memory controllers for tests: the test sets the sample, attaches and
// detaches sources, and reads back every rumble and light call.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gamepad/gamepad_source.hpp"

namespace zyl::platform::gamepad {

enum class FakeMotors { none, handles, wholeOnly };

struct FakeRumble {
  std::uint16_t low = 0;
  std::uint16_t high = 0;
  bool operator==(const FakeRumble&) const = default;
};
struct FakeLight {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const FakeLight&) const = default;
};

class FakeGamepad : public GamepadSource {
 public:
  FakeGamepad(ControllerType type, FakeMotors motors, bool light = false, bool extendedProfile = true);

  std::uint64_t identity() const override { return identity_; }
  bool hasExtendedProfile() const override { return extendedProfile_; }
  ControllerType type() const override { return type_; }
  GamepadSample sample() const override { return current; }
  bool hasMotor(MotorLocality locality) const override;
  bool rumble(std::uint16_t low, std::uint16_t high) override;
  bool hasLight() const override { return light_; }
  bool setLight(std::uint8_t red, std::uint8_t green, std::uint8_t blue) override;

  GamepadSample current;
  bool failCalls = false;  // every rumble and light call is refused
  std::vector<FakeRumble> rumbles;
  std::vector<FakeLight> lights;

 private:
  std::uint64_t identity_;
  ControllerType type_;
  FakeMotors motors_;
  bool light_;
  bool extendedProfile_;
};

class FakeGamepadSystem : public GamepadSystem {
 public:
  void update() override { ++updates; }
  std::vector<std::shared_ptr<GamepadSource>> sources() const override;

  std::shared_ptr<FakeGamepad> attach(ControllerType type, FakeMotors motors = FakeMotors::handles, bool light = false);
  void detach(const std::shared_ptr<FakeGamepad>& pad);

  std::vector<std::shared_ptr<FakeGamepad>> attached;
  int updates = 0;
};

}  // namespace zyl::platform::gamepad
