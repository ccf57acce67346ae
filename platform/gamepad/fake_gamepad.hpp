#pragma once
// In-memory controllers for tests: the test sets the sample, touches and
// motion, attaches and detaches sources, and reads back every output call
// with its values. Attach and detach post the system's notifications.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "platform/gamepad/gamepad_source.hpp"

namespace zyl::platform::gamepad {

// none: no haptics; handles: the default, handles and both handle
// localities; wholeOnly: the default locality only.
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
// A level set at a locality: by setLevel (engine 0) or by the n-th haptic
// engine the pad made (engine n; a silence is level 0 with sharpness 0).
struct FakeLevel {
  HapticLocality locality{};
  std::uint16_t level = 0;
  float sharpness = 0;
  int engine = 0;
  bool operator==(const FakeLevel&) const = default;
};
struct FakeTriggerEffect {
  TriggerSide side{};
  TriggerEffect effect;
  bool operator==(const FakeTriggerEffect&) const = default;
};

// Made with make_shared: its haptic engines hold it weakly.
class FakeGamepad : public GamepadSource, public std::enable_shared_from_this<FakeGamepad> {
 public:
  FakeGamepad(ControllerType type, FakeMotors motors, bool light = false, bool extendedProfile = true);

  std::uint64_t identity() const override { return identity_; }
  std::string identityText() const override { return "fake:" + std::to_string(identity_); }
  bool hasExtendedProfile() const override { return extendedProfile_; }
  ControllerType type() const override { return type_; }
  GamepadSample sample() const override { return current; }
  bool hasMotor(MotorLocality locality) const override;
  bool rumble(std::uint16_t low, std::uint16_t high) override;
  bool hasLight() const override { return light_; }
  bool setLight(std::uint8_t red, std::uint8_t green, std::uint8_t blue) override;

  std::optional<std::string> vendorName() const override { return vendor; }
  std::string productCategory() const override { return category; }
  bool hasButton(Button button) const override { return extendedProfile_ && !absentButtons.contains(button); }
  std::size_t touchSurfaceCount() const override { return touchSurfaces; }
  TouchPoint touch(std::size_t surface) const override;
  bool hasMotion() const override { return motionSensors; }
  bool hasRotationRate() const override { return motionSensors && rotationRate; }
  bool motionNeedsActivation() const override { return motionSensors && needsActivation; }
  bool setMotionActive(bool active) override;
  MotionReading motion() const override { return currentMotion; }
  std::optional<int> playerIndex() const override { return player; }
  bool setPlayerIndex(std::optional<int> index) override;
  HapticLocalities hapticLocalities() const override { return localities; }
  bool setLevel(HapticLocality locality, int level) override;
  std::unique_ptr<HapticEngine> makeHapticEngine(HapticLocality locality) override;
  bool isDualSense() const override { return type_ == ControllerType::dualSense; }
  bool setTriggerEffect(TriggerSide side, const TriggerEffect& effect) override;

  // What the test sets.
  GamepadSample current;
  std::array<TouchPoint, 2> touches{};
  MotionReading currentMotion;
  std::size_t touchSurfaces = 0;
  bool motionSensors = false;
  bool rotationRate = true;
  bool needsActivation = true;
  std::optional<int> player;
  HapticLocalities localities;
  std::optional<std::string> vendor;
  std::string category = "Gamepad";
  std::set<Button> absentButtons;  // of an extended profile
  bool failCalls = false;  // every output call is refused
  bool failPlays = false;  // engines are made, their plays refused

  // The strongest level the live engines hold at `locality` now.
  std::uint16_t engineLevel(HapticLocality locality) const;
  std::size_t liveEngines() const { return engineLevels_.size(); }
  int enginesMade() const { return enginesMade_; }

  // Every output call that was taken, in order.
  std::vector<FakeRumble> rumbles;
  std::vector<FakeLight> lights;
  std::vector<FakeLevel> levels;
  std::vector<FakeTriggerEffect> triggerEffects;
  std::vector<std::optional<int>> playerIndices;
  std::vector<bool> motionActivations;

 private:
  friend class FakeHapticEngine;
  struct EngineLevel {
    HapticLocality locality{};
    std::uint16_t level = 0;
  };
  std::map<int, EngineLevel> engineLevels_;  // by engine number
  int enginesMade_ = 0;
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
  // Adds a pad the test made itself.
  void attach(const std::shared_ptr<FakeGamepad>& pad);
  void detach(const std::shared_ptr<FakeGamepad>& pad);

  std::vector<std::shared_ptr<FakeGamepad>> attached;
  int updates = 0;
};

}  // namespace zyl::platform::gamepad
