// The gamepad test screen's reading and vibration of one controller,
// without a runtime.
#include <array>
#include <chrono>
#include <utility>

#include "platform/gamepad/sdl_gamepad_system.hpp"
#include "stream-ui/controllers/game_controller_runtime.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

namespace gamepad = platform::gamepad;
using Locality = gamepad::HapticLocality;

namespace {

// How long testVibration() holds its level before stopping, unless it is cancelled sooner.
constexpr platform::Nanoseconds kTestVibration = std::chrono::milliseconds(350);

struct Label {
  gamepad::Button button;
  const char* text;
};
// The stick buttons come before Options, Menu and Home here; the touchpad click has no label.
constexpr std::array<Label, 15> kLabels{{
    {gamepad::Button::a, "A"},
    {gamepad::Button::b, "B"},
    {gamepad::Button::x, "X"},
    {gamepad::Button::y, "Y"},
    {gamepad::Button::leftShoulder, "L1"},
    {gamepad::Button::rightShoulder, "R1"},
    {gamepad::Button::leftStick, "L3"},
    {gamepad::Button::rightStick, "R3"},
    {gamepad::Button::back, "Options"},
    {gamepad::Button::start, "Menu"},
    {gamepad::Button::guide, "Home"},
    {gamepad::Button::dpadUp, "D-pad \u2191"},
    {gamepad::Button::dpadDown, "D-pad \u2193"},
    {gamepad::Button::dpadLeft, "D-pad \u2190"},
    {gamepad::Button::dpadRight, "D-pad \u2192"},
}};

}  // namespace

// Yields null when no attached pad has this identity. The result shares ownership, so the caller
// may keep it after the source list is gone.
ZYLGameControllerRuntime::Pad ZYLGameControllerRuntime::controller(const ZYLControllerID& matching,
                                                                   const gamepad::GamepadSystem& system) {
  for (auto& pad : system.sources()) {
    if (pad->identityText() == matching) return pad;
  }
  return nullptr;
}

ZYLControllerTestReading ZYLGameControllerRuntime::testReading(const ZYLControllerID& controllerID) {
  return testReading(controllerID, *gamepad::sdlGamepadSystem());
}

// Reads the pad directly, so neither the dead zone nor the face button swap of the settings shows
// here: a press of A is listed as A even while the host receives B.
ZYLControllerTestReading ZYLGameControllerRuntime::testReading(const ZYLControllerID& controllerID,
                                                               const gamepad::GamepadSystem& system) {
  const auto pad = controller(controllerID, system);
  ZYLControllerTestReading reading;
  // A pad without the extended profile is reported just like a missing one: the placeholder name,
  // no buttons, every axis at 0 and no haptics.
  if (!pad || !pad->hasExtendedProfile()) {
    reading.name = ZYLCopy::text("No controller", "Tidak ada controller");
    return reading;
  }
  reading.name = displayName(*pad);
  auto sample = pad->sample();
  for (const auto& label : kLabels) {
    // The labels come out in the order of kLabels, not in the order of pressing.
    if (pad->hasButton(label.button) && sample[label.button]) reading.activeButtons.emplace_back(label.text);
  }
  reading.leftX = static_cast<float>(sample[gamepad::Axis::leftX]);
  reading.leftY = static_cast<float>(sample[gamepad::Axis::leftY]);
  reading.rightX = static_cast<float>(sample[gamepad::Axis::rightX]);
  reading.rightY = static_cast<float>(sample[gamepad::Axis::rightY]);
  reading.leftTrigger = static_cast<float>(sample[gamepad::Axis::leftTrigger]);
  reading.rightTrigger = static_cast<float>(sample[gamepad::Axis::rightTrigger]);
  reading.supportsHaptics = !pad->hapticLocalities().empty();
  return reading;
}

// Not a coroutine itself; it hands its arguments to the overload below and returns that task.
platform::MainTask<bool> ZYLGameControllerRuntime::testVibration(ZYLControllerID controllerID) {
  return testVibration(std::move(controllerID), gamepad::sdlGamepadSystem());
}

// The identity and the system are taken by value so that they stay valid while the coroutine
// sleeps.
platform::MainTask<bool> ZYLGameControllerRuntime::testVibration(ZYLControllerID controllerID,
                                                                 std::shared_ptr<gamepad::GamepadSystem> system) {
  // Haptics of its own: the host's rumble on the runtime's keeps playing.
  ZYLControllerHaptics haptics(controller(controllerID, *system));
  // False means the pad is missing or offers no haptics. True means the vibration was asked for,
  // not that it was felt, since ZYLControllerHaptics swallows platform refusals.
  if (!haptics.hasDevice()) co_return false;
  // With both handles the two sides differ on purpose: the left at about half strength and dull,
  // the right at full strength and sharp. Otherwise a single full level plays on the default
  // locality.
  if (haptics.supports(Locality::leftHandle) && haptics.supports(Locality::rightHandle)) {
    haptics.play(32767, 0.1F, Locality::leftHandle);
    haptics.play(65535, 0.9F, Locality::rightHandle);
  } else {
    haptics.play(65535, 0.8F, Locality::defaultLocality);
  }
  try {
    co_await platform::task::sleepFor(kTestVibration);
  } catch (const platform::CancellationError&) {
    // cut short: stop now
  }
  // Reached after the full wait and after a cancellation alike. play() holds its level with no end
  // of its own, so this is what bounds the vibration.
  haptics.stop();
  co_return true;
}

}  // namespace zyl::ui
