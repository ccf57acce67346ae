#pragma once
// Game controllers attached to this computer, as the player forwards them:
// a GamepadSystem lists GamepadSources; each source gives its buttons and
// axes, drives its rumble motors and sets its light. Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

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
};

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
