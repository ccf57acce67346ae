#pragma once
// Game controllers attached to this computer, as the player forwards them:
// a GamepadSystem lists GamepadSources; each source gives its buttons,
// axes, touch surfaces and motion, drives its rumble motors, haptic
// localities and adaptive triggers, and sets its light and player index.
// Main thread only. Members a source cannot back report "absent".
#include <array>
#include <cstdint>
#include <memory>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/gamepad/trigger_effect.hpp"

namespace zyl::platform::gamepad {

enum class ControllerType : int { other = 0, xbox = 1, dualShock = 2, nintendoSwitch = 3, dualSense = 4 };

// Where a rumble motor sits: the two handles, or the whole controller for
// sources that can make only one.
enum class MotorLocality { leftHandle, rightHandle, whole };

enum class Button : std::size_t {
  a, b, x, y, leftShoulder, rightShoulder,
  back, start, leftStick, rightStick, guide,
  dpadUp, dpadDown, dpadLeft, dpadRight, touchpad,
};
enum class Axis : std::size_t { leftX, leftY, rightX, rightY, leftTrigger, rightTrigger };

// Where a haptic level plays. The default locality is the whole controller;
// the handles locality drives both handle motors.
enum class HapticLocality : std::uint8_t {
  defaultLocality, handles, leftHandle, rightHandle, triggers, leftTrigger, rightTrigger,
};
constexpr std::size_t kHapticLocalityCount = 7;

class HapticLocalities {
 public:
  HapticLocalities() = default;
  HapticLocalities(std::initializer_list<HapticLocality> localities) {
    for (auto locality : localities) add(locality);
  }
  void add(HapticLocality locality) { bits_ = static_cast<std::uint8_t>(bits_ | bit(locality)); }
  bool contains(HapticLocality locality) const { return (bits_ & bit(locality)) != 0; }
  bool empty() const { return bits_ == 0; }
  friend bool operator==(const HapticLocalities&, const HapticLocalities&) = default;

 private:
  static std::uint8_t bit(HapticLocality locality) { return static_cast<std::uint8_t>(1U << static_cast<unsigned>(locality)); }
  std::uint8_t bits_ = 0;
};

// One voice at one haptic locality, as a haptic engine plays it there: its
// level 0..65535 is held (renewed where the controller needs it) until the
// next play or silence, and mixed with the other voices and levels of the
// controller, the strongest winning. Sharpness has no effect on a rumble
// motor; a source records it where it can. Destroying the voice silences it.
class HapticEngine {
 public:
  virtual ~HapticEngine() = default;
  // False when the controller refused it; the voice is then silent.
  virtual bool play(std::uint16_t level, float sharpness) = 0;
  virtual void silence() = 0;
};

// One finger on a touch surface: absolute position -1..1 on each axis, y up.
struct TouchPoint {
  bool down = false;
  double x = 0;
  double y = 0;
  friend bool operator==(const TouchPoint&, const TouchPoint&) = default;
};

// Acceleration in units of gravity, rotation rate in radians per second.
struct MotionReading {
  std::array<double, 3> acceleration{};
  std::array<double, 3> rotationRate{};
  friend bool operator==(const MotionReading&, const MotionReading&) = default;
};

// The names of a source's touch surfaces, in order; at most two.
inline const std::array<std::string, 2> kTouchSurfaceNames{"Touchpad 1", "Touchpad 2"};

// Posted on the default notification centre by a system's update() (the
// fake's attach and detach), with the pad's identityText() under "identity".
inline constexpr const char* kGamepadDidConnect = "ZYLGamepad.DidConnect";
inline constexpr const char* kGamepadDidDisconnect = "ZYLGamepad.DidDisconnect";
inline constexpr const char* kGamepadIdentityKey = "identity";

// One reading. Sticks are -1..1 with y up positive; triggers are 0..1.
struct GamepadSample {
  std::array<bool, 16> buttons{};
  std::array<double, 6> axes{};

  bool& operator[](Button button) { return buttons[static_cast<std::size_t>(button)]; }
  double& operator[](Axis axis) { return axes[static_cast<std::size_t>(axis)]; }
};

class GamepadSource {
 public:
  virtual ~GamepadSource() = default;

  // Never reused while the process runs.
  virtual std::uint64_t identity() const = 0;
  // Has the full set of buttons, sticks and triggers.
  virtual bool hasExtendedProfile() const = 0;
  virtual ControllerType type() const = 0;
  virtual GamepadSample sample() const = 0;

  virtual bool hasMotor(MotorLocality locality) const = 0;
  // Strengths 0..65535 of the low- and high-frequency motors; a source
  // with a whole-controller motor only takes the larger. Keeps running
  // until the next call. False when the controller refused it.
  virtual bool rumble(std::uint16_t low, std::uint16_t high) = 0;

  virtual bool hasLight() const = 0;
  virtual bool setLight(std::uint8_t red, std::uint8_t green, std::uint8_t blue) = 0;
  // Components 0..1, each rounded from c x 255.
  bool setLightColor(float red, float green, float blue);

  // Identity and names.
  virtual std::optional<std::string> vendorName() const { return std::nullopt; }
  // "DualSense", "DualShock 4", "Switch Pro Controller", "Nintendo Switch
  // Joy-Con", "Xbox One", "Xbox 360" or "Gamepad".
  virtual std::string productCategory() const { return "Gamepad"; }
  // The textual identity, never reused while the process runs.
  virtual std::string identityText() const { return std::to_string(identity()); }
  virtual bool hasButton(Button) const { return false; }

  // Touch surfaces (see kTouchSurfaceNames); the touchpad's button is
  // Button::touchpad of the sample.
  virtual std::size_t touchSurfaceCount() const { return 0; }
  virtual TouchPoint touch(std::size_t /*surface*/) const { return {}; }

  // Motion sensors. Readings are zero until activated where that is needed.
  virtual bool hasMotion() const { return false; }
  virtual bool hasRotationRate() const { return false; }
  virtual bool motionNeedsActivation() const { return false; }
  virtual bool setMotionActive(bool /*active*/) { return false; }
  virtual MotionReading motion() const { return {}; }

  // Player 1..4, or unset.
  virtual std::optional<int> playerIndex() const { return std::nullopt; }
  // False for an index outside 1..4 or when the controller refused it.
  virtual bool setPlayerIndex(std::optional<int> /*player*/) { return false; }

  // Haptics: the localities offered and a level 0..65535 (clamped) held at
  // one of them until the next level there; 0 silences it.
  virtual HapticLocalities hapticLocalities() const { return {}; }
  virtual bool setLevel(HapticLocality /*locality*/, int /*level*/) { return false; }
  // A voice of its own at an offered locality, so two players of the same
  // controller never silence each other; nothing when the locality is not
  // offered or the controller has gone.
  virtual std::unique_ptr<HapticEngine> makeHapticEngine(HapticLocality /*locality*/) { return nullptr; }

  // DualSense adaptive triggers.
  virtual bool isDualSense() const { return false; }
  virtual bool setTriggerEffect(TriggerSide /*side*/, const TriggerEffect& /*effect*/) { return false; }
};

// A level clamped to what a motor takes.
std::uint16_t clampedLevel(int level);

class GamepadSystem {
 public:
  virtual ~GamepadSystem() = default;
  // Reads the controllers again and takes up attached or removed ones.
  virtual void update() = 0;
  // The attached controllers, in the system's order.
  virtual std::vector<std::shared_ptr<GamepadSource>> sources() const = 0;
  // True when at least one attached controller has the extended profile.
  bool connected() const;
};

}  // namespace zyl::platform::gamepad
