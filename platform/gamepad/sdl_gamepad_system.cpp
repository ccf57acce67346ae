/*
 * Presents SDL2 game controllers as gamepad sources and mixes their rumble. An update pumps SDL,
 * compares its device list with the pads already held, posts disconnects and connects, then renews
 * rumble that is still running. A pad reads buttons, axes, touch and motion straight from SDL when
 * asked, but caches at construction which features it has. Rumble comes from levels set directly
 * on the pad and from haptic engines; both feed one mix per motor, and updates must keep coming
 * for a long rumble to last.
 */
#include "platform/gamepad/sdl_gamepad_system.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/log.hpp"
#include "platform/notification_center.hpp"

namespace zyl::platform::gamepad {
namespace {

using namespace std::chrono_literals;

// SDL stops a rumble after its duration; a running level is re-issued every
// second with twice that long, so a late poll never leaves a gap.
constexpr Uint32 kRumbleDurationMs = 2000;
constexpr Nanoseconds kRumbleRefresh = 1s;

struct ControllerCloser {
  void operator()(SDL_GameController* controller) const { SDL_GameControllerClose(controller); }
};
using ControllerHandle = std::unique_ptr<SDL_GameController, ControllerCloser>;

// Folds SDL's finer types into families: PS3 and PS4 both become dualShock, and the Switch Pro and
// all Joy-Con forms become nintendoSwitch.
ControllerType typeOf(SDL_GameControllerType type) {
  switch (type) {
    case SDL_CONTROLLER_TYPE_XBOX360:
    case SDL_CONTROLLER_TYPE_XBOXONE:
      return ControllerType::xbox;
    case SDL_CONTROLLER_TYPE_PS3:
    case SDL_CONTROLLER_TYPE_PS4:
      return ControllerType::dualShock;
    case SDL_CONTROLLER_TYPE_PS5:
      return ControllerType::dualSense;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
      return ControllerType::nintendoSwitch;
    default:
      return ControllerType::other;
  }
}

// Finer than typeOf in places: a Switch Pro Controller and a Joy-Con share one ControllerType but
// get different texts here.
std::string categoryOf(SDL_GameControllerType type) {
  switch (type) {
    case SDL_CONTROLLER_TYPE_PS5:
      return "DualSense";
    case SDL_CONTROLLER_TYPE_PS4:
      return "DualShock 4";
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
      return "Switch Pro Controller";
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
      return "Nintendo Switch Joy-Con";
    case SDL_CONTROLLER_TYPE_XBOXONE:
      return "Xbox One";
    case SDL_CONTROLLER_TYPE_XBOX360:
      return "Xbox 360";
    default:
      return "Gamepad";
  }
}

// Drives both sample(), which walks the whole table, and sdlButton(), which searches it. A Button
// without a row is not written by sample(), and hasButton() would ask SDL about the invalid
// button.
constexpr std::pair<Button, SDL_GameControllerButton> kButtons[] = {
    {Button::a, SDL_CONTROLLER_BUTTON_A},
    {Button::b, SDL_CONTROLLER_BUTTON_B},
    {Button::x, SDL_CONTROLLER_BUTTON_X},
    {Button::y, SDL_CONTROLLER_BUTTON_Y},
    {Button::leftShoulder, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {Button::rightShoulder, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    {Button::back, SDL_CONTROLLER_BUTTON_BACK},
    {Button::start, SDL_CONTROLLER_BUTTON_START},
    {Button::leftStick, SDL_CONTROLLER_BUTTON_LEFTSTICK},
    {Button::rightStick, SDL_CONTROLLER_BUTTON_RIGHTSTICK},
    {Button::guide, SDL_CONTROLLER_BUTTON_GUIDE},
    {Button::dpadUp, SDL_CONTROLLER_BUTTON_DPAD_UP},
    {Button::dpadDown, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {Button::dpadLeft, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {Button::dpadRight, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    {Button::touchpad, SDL_CONTROLLER_BUTTON_TOUCHPAD},
};

SDL_GameControllerButton sdlButton(Button button) {
  for (const auto& [ours, sdl] : kButtons) {
    if (ours == button) return sdl;
  }
  return SDL_CONTROLLER_BUTTON_INVALID;
}

// Sint16 reaches one step further down than up: -32768 / 32767.0 is about -1.00003, so the lower
// end is cut to -1.0, while 32767 gives exactly 1.0.
double stick(Sint16 value) { return std::max(-1.0, value / 32767.0); }
// SDL's y grows downwards; a sample's grows upwards. A stick at rest reads
// +0, never -0 (which a "%+.2f" would show as "-0.00").
double upwards(Sint16 value) {
  // A stick pushed fully up reads -32768, which stick() turns into -1.0 and the negation below
  // into +1.0.
  const double down = stick(value);
  return down == 0 ? 0.0 : -down;
}
// A trigger rests at 0 and is fully pulled at 32767, so unlike a stick its range here is 0 to 1,
// and a negative reading counts as released.
double trigger(Sint16 value) { return std::clamp(value / 32767.0, 0.0, 1.0); }

// The level one haptic engine holds at its locality.
struct Voice {
  HapticLocality locality{};
  // Written by the engine that owns the voice, and set to 0 by the pad when SDL refuses a rumble
  // call that carried it.
  std::uint16_t level = 0;
};

// One attached device, which may outlive its connection because others can hold the shared
// pointer. A feature flag that is true, or a touch surface count above 0, implies that controller_
// is set; many methods test just the flag before passing the handle to SDL, so the two must change
// together. It has to be owned by a shared_ptr, since engines keep a weak pointer taken from
// weak_from_this().
class SdlGamepad : public GamepadSource, public std::enable_shared_from_this<SdlGamepad> {
 public:
  SdlGamepad(SDL_JoystickID id, ControllerHandle controller) : id_(id), controller_(std::move(controller)) {
    // A device without a controller handle keeps the member defaults: type other, category
    // "Gamepad", no vendor name and no features.
    if (controller_) {
      auto* controller = controller_.get();
      const auto sdlType = SDL_GameControllerGetType(controller);
      type_ = typeOf(sdlType);
      category_ = categoryOf(sdlType);
      rumble_ = SDL_GameControllerHasRumble(controller) == SDL_TRUE;
      triggerRumble_ = SDL_GameControllerHasRumbleTriggers(controller) == SDL_TRUE;
      light_ = SDL_GameControllerHasLED(controller) == SDL_TRUE;
      if (const char* name = SDL_GameControllerName(controller)) vendorName_ = name;
      accelerometer_ = SDL_GameControllerHasSensor(controller, SDL_SENSOR_ACCEL) == SDL_TRUE;
      gyro_ = SDL_GameControllerHasSensor(controller, SDL_SENSOR_GYRO) == SDL_TRUE;
      if (SDL_GameControllerGetNumTouchpads(controller) > 0) {
        // A surface here is a finger slot of touchpad 0, not a separate pad. The count is held to
        // 2, the number of touch points an ElementWatch remembers for a pad.
        touchSurfaces_ = static_cast<std::size_t>(std::clamp(SDL_GameControllerGetNumTouchpadFingers(controller, 0), 0, 2));
      }
    }
  }

  SDL_JoystickID id() const { return id_; }
  // The controller left the system: every later call is ignored.
  void markRemoved() {
    // Closes the device at once, even if others still hold this object. Clearing the flags with
    // the handle keeps later calls away from SDL, and dropping the voices cuts surviving engines
    // out of the mix. The id, type, category and vendor name stay readable.
    controller_.reset();
    rumble_ = triggerRumble_ = light_ = accelerometer_ = gyro_ = false;
    touchSurfaces_ = 0;
    levels_.fill(0);
    voices_.clear();
  }
  std::uint64_t identity() const override { return static_cast<std::uint64_t>(id_); }
  std::string identityText() const override { return "sdl:" + std::to_string(id_); }
  // False for a joystick that SDL does not know as a game controller, and also for a pad that has
  // been removed.
  bool hasExtendedProfile() const override { return controller_ != nullptr; }
  ControllerType type() const override { return type_; }
  std::optional<std::string> vendorName() const override { return vendorName_; }
  std::string productCategory() const override { return category_; }
  bool hasButton(Button button) const override {
    return controller_ && SDL_GameControllerHasButton(controller_.get(), sdlButton(button)) == SDL_TRUE;
  }

  GamepadSample sample() const override {
    GamepadSample sample;
    // A removed or unopened pad reads as a default sample, not as its last known state.
    if (!controller_) return sample;
    auto* controller = controller_.get();
    for (const auto& [button, sdl] : kButtons) sample[button] = SDL_GameControllerGetButton(controller, sdl) != 0;
    sample[Axis::leftX] = stick(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX));
    sample[Axis::leftY] = upwards(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    sample[Axis::rightX] = stick(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX));
    sample[Axis::rightY] = upwards(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    sample[Axis::leftTrigger] = trigger(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    sample[Axis::rightTrigger] = trigger(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    return sample;
  }

  // SDL has one rumble call with two strengths: both handle motors and the
  // whole-controller motor go through it.
  bool hasMotor(MotorLocality) const override { return rumble_; }

  // The two handle motors, as a direct pair of levels.
  bool rumble(std::uint16_t low, std::uint16_t high) override {
    if (!rumble_) return false;
    // Replaces just these two direct levels. Since the mix takes the strongest, rumble(0, 0) does
    // not stop a motor while defaultLocality, handles or an engine still holds a level above 0.
    level(HapticLocality::leftHandle) = low;
    level(HapticLocality::rightHandle) = high;
    return issueMotors();
  }

  bool hasLight() const override { return light_; }
  bool setLight(std::uint8_t red, std::uint8_t green, std::uint8_t blue) override {
    return light_ && SDL_GameControllerSetLED(controller_.get(), red, green, blue) == 0;
  }

  std::size_t touchSurfaceCount() const override { return touchSurfaces_; }
  TouchPoint touch(std::size_t surface) const override {
    if (surface >= touchSurfaces_) return {};
    Uint8 state = 0;
    float u = 0, v = 0, pressure = 0;
    if (SDL_GameControllerGetTouchpadFinger(controller_.get(), 0, static_cast<int>(surface), &state, &u, &v, &pressure) != 0) {
      return {};
    }
    // SDL gives 0 to 1 from the top left corner; the result runs from -1 to 1 with y upwards. For
    // example u = 0.25, v = 0.25 becomes x = -0.5, y = 0.5.
    return {state != 0, 2.0 * u - 1.0, 1.0 - 2.0 * v};
  }

  bool hasMotion() const override { return accelerometer_ || gyro_; }
  bool hasRotationRate() const override { return gyro_; }
  bool motionNeedsActivation() const override { return hasMotion(); }
  bool setMotionActive(bool active) override {
    if (!hasMotion()) return false;
    const SDL_bool enabled = active ? SDL_TRUE : SDL_FALSE;
    // The SDL call stands before "&& done" in both lines below, so the gyro is still switched when
    // the accelerometer failed; the result is true only if each sensor present accepted.
    bool done = true;
    if (accelerometer_) done = SDL_GameControllerSetSensorEnabled(controller_.get(), SDL_SENSOR_ACCEL, enabled) == 0 && done;
    if (gyro_) done = SDL_GameControllerSetSensorEnabled(controller_.get(), SDL_SENSOR_GYRO, enabled) == 0 && done;
    return done;
  }
  MotionReading motion() const override {
    MotionReading reading;
    if (!controller_) return reading;
    // Shared by both reads. A sensor that is absent, disabled or failing leaves its part of the
    // reading at the default.
    float data[3] = {};
    if (accelerometer_ && SDL_GameControllerIsSensorEnabled(controller_.get(), SDL_SENSOR_ACCEL) == SDL_TRUE &&
        SDL_GameControllerGetSensorData(controller_.get(), SDL_SENSOR_ACCEL, data, 3) == 0) {
      // SDL reports acceleration in metres per second squared; dividing by standard gravity gives
      // g, so 9.80665 becomes 1.0.
      for (std::size_t axis = 0; axis < 3; ++axis) reading.acceleration[axis] = data[axis] / SDL_STANDARD_GRAVITY;
    }
    if (gyro_ && SDL_GameControllerIsSensorEnabled(controller_.get(), SDL_SENSOR_GYRO) == SDL_TRUE &&
        SDL_GameControllerGetSensorData(controller_.get(), SDL_SENSOR_GYRO, data, 3) == 0) {
      // Passed on unscaled, in SDL's radians per second.
      for (std::size_t axis = 0; axis < 3; ++axis) reading.rotationRate[axis] = data[axis];
    }
    return reading;
  }

  // SDL counts players from 0 and has -1 for none.
  std::optional<int> playerIndex() const override {
    if (!controller_) return std::nullopt;
    const int index = SDL_GameControllerGetPlayerIndex(controller_.get());
    // An SDL index of 0 to 3 is reported as player 1 to 4; a higher one counts as no player.
    if (index < 0 || index > 3) return std::nullopt;
    return index + 1;
  }
  bool setPlayerIndex(std::optional<int> player) override {
    // Player 3 goes to SDL as index 2 and an empty value as -1, while 0 or 5 is refused. SDL's
    // setter returns nothing, so true means the request was passed on, not that a light changed.
    if (!controller_ || (player && (*player < 1 || *player > 4))) return false;
    SDL_GameControllerSetPlayerIndex(controller_.get(), player ? *player - 1 : -1);
    return true;
  }

  // Also the gate for setLevel, voiceChanged and makeHapticEngine. It turns empty once markRemoved
  // clears the flags, which is what keeps those methods from using a closed controller.
  HapticLocalities hapticLocalities() const override {
    HapticLocalities localities;
    if (rumble_) {
      for (auto locality : {HapticLocality::defaultLocality, HapticLocality::handles, HapticLocality::leftHandle,
                            HapticLocality::rightHandle}) {
        localities.add(locality);
      }
    }
    if (triggerRumble_) {
      for (auto locality : {HapticLocality::triggers, HapticLocality::leftTrigger, HapticLocality::rightTrigger}) {
        localities.add(locality);
      }
    }
    return localities;
  }

  bool setLevel(HapticLocality locality, int value) override {
    if (!hapticLocalities().contains(locality)) return false;
    // Other localities keep their levels, so setting this one to 0 may leave the motor running at
    // another's strength.
    level(locality) = clampedLevel(value);
    return isTriggerLocality(locality) ? issueTriggers() : issueMotors();
  }

  std::unique_ptr<HapticEngine> makeHapticEngine(HapticLocality locality) override;
  // A voice at `locality` changed: the motors or trigger motors it feeds
  // play the new mix. False when refused or no longer offered.
  bool voiceChanged(HapticLocality locality) {
    // An engine can outlive its pad's connection; this check then returns false before the null
    // handle would reach SDL.
    if (!hapticLocalities().contains(locality)) return false;
    return isTriggerLocality(locality) ? issueTriggers() : issueMotors();
  }

  bool isDualSense() const override { return controller_ && type_ == ControllerType::dualSense; }
  bool setTriggerEffect(TriggerSide side, const TriggerEffect& effect) override {
    // The report built below is in the DualSense's own format and SDL forwards it as raw bytes, so
    // no other controller type may receive it.
    if (!isDualSense()) return false;
    const auto report = dualSenseTriggerReport(side, effect);
    return SDL_GameControllerSendEffect(controller_.get(), report.data(), static_cast<int>(report.size())) == 0;
  }

  // Called from each update. A level issued at 10.0 s is sent again by the first update at or
  // after 11.0 s, before SDL would end it at 12.0 s. Silent motors are skipped, so an idle pad
  // gets no traffic.
  void refreshRumble(Nanoseconds now) {
    if ((motorLow() > 0 || motorHigh() > 0) && now - motorsIssued_ >= kRumbleRefresh) issueMotors();
    if ((triggerLeft() > 0 || triggerRight() > 0) && now - triggersIssued_ >= kRumbleRefresh) issueTriggers();
  }

 private:
  static bool isTriggerLocality(HapticLocality locality) {
    return locality == HapticLocality::triggers || locality == HapticLocality::leftTrigger ||
           locality == HapticLocality::rightTrigger;
  }
  std::uint16_t& level(HapticLocality locality) { return levels_[static_cast<std::size_t>(locality)]; }
  std::uint16_t levelAt(HapticLocality locality) const { return levels_[static_cast<std::size_t>(locality)]; }
  // Takes the maximum of direct levels and live engine voices, not their sum, so the result cannot
  // overflow 16 bits. With handles at 20000, leftHandle at 30000 and an engine playing 25000 on
  // rightHandle, the low motor gets 30000 and the high motor 25000. Voices whose engine is gone
  // fail to lock and are passed over.
  std::uint16_t strongest(std::initializer_list<HapticLocality> localities) const {
    std::uint16_t value = 0;
    for (auto locality : localities) value = std::max(value, levelAt(locality));
    for (const auto& weak : voices_) {
      const auto voice = weak.lock();
      if (voice && std::find(localities.begin(), localities.end(), voice->locality) != localities.end()) {
        value = std::max(value, voice->level);
      }
    }
    return value;
  }
  // Clears the direct levels too, not just the engines' voices.
  void silenceVoices(std::initializer_list<HapticLocality> localities) {
    for (auto locality : localities) level(locality) = 0;
    for (const auto& weak : voices_) {
      const auto voice = weak.lock();
      if (voice && std::find(localities.begin(), localities.end(), voice->locality) != localities.end()) voice->level = 0;
    }
  }
  // Each motor plays the strongest of the localities that include it.
  std::uint16_t motorLow() const {
    return strongest({HapticLocality::defaultLocality, HapticLocality::handles, HapticLocality::leftHandle});
  }
  std::uint16_t motorHigh() const {
    return strongest({HapticLocality::defaultLocality, HapticLocality::handles, HapticLocality::rightHandle});
  }
  std::uint16_t triggerLeft() const { return strongest({HapticLocality::triggers, HapticLocality::leftTrigger}); }
  std::uint16_t triggerRight() const { return strongest({HapticLocality::triggers, HapticLocality::rightTrigger}); }

  // A refused call drops the levels it carried, so renewal does not retry it.
  bool issueMotors() {
    // Both motors travel in one SDL call, so one time stamp serves the two and a change to either
    // renews both. Callers make sure that rumble is offered or a level is above 0, so the handle
    // is set here.
    motorsIssued_ = monotonicNow();
    const bool done = SDL_GameControllerRumble(controller_.get(), motorLow(), motorHigh(), kRumbleDurationMs) == 0;
    if (!done) {
      silenceVoices({HapticLocality::defaultLocality, HapticLocality::handles, HapticLocality::leftHandle,
                     HapticLocality::rightHandle});
    }
    return done;
  }
  // SDL drives trigger motors through a separate call, so they keep their own time stamp and a
  // refusal here leaves the handle motors' levels alone.
  bool issueTriggers() {
    triggersIssued_ = monotonicNow();
    const bool done =
        SDL_GameControllerRumbleTriggers(controller_.get(), triggerLeft(), triggerRight(), kRumbleDurationMs) == 0;
    if (!done) silenceVoices({HapticLocality::triggers, HapticLocality::leftTrigger, HapticLocality::rightTrigger});
    return done;
  }

  SDL_JoystickID id_;
  ControllerHandle controller_;
  ControllerType type_ = ControllerType::other;
  std::string category_ = "Gamepad";
  std::optional<std::string> vendorName_;
  bool rumble_ = false;
  bool triggerRumble_ = false;
  bool light_ = false;
  bool accelerometer_ = false;
  bool gyro_ = false;
  std::size_t touchSurfaces_ = 0;
  std::array<std::uint16_t, kHapticLocalityCount> levels_{};
  // Weak, so an engine's voice leaves the mix when the engine is destroyed; makeHapticEngine
  // clears out the expired entries.
  std::vector<std::weak_ptr<Voice>> voices_;
  Nanoseconds motorsIssued_{};
  Nanoseconds triggersIssued_{};
};

// Plays through its pad, which may leave the system (or be gone) first.
class SdlHapticEngine final : public HapticEngine {
 public:
  SdlHapticEngine(std::weak_ptr<SdlGamepad> pad, std::shared_ptr<Voice> voice)
      : pad_(std::move(pad)), voice_(std::move(voice)) {}
  // Without this the motors would go on at the old mix until the next renewal or until SDL's
  // duration ran out.
  ~SdlHapticEngine() override { silence(); }
  SdlHapticEngine(const SdlHapticEngine&) = delete;
  SdlHapticEngine& operator=(const SdlHapticEngine&) = delete;

  bool play(std::uint16_t level, float /*sharpness*/) override {
    const auto pad = pad_.lock();
    if (!pad) return false;
    voice_->level = level;
    if (pad->voiceChanged(voice_->locality)) return true;
    // A refused SDL call has already zeroed the voice, but a pad that no longer offers the
    // locality returns earlier and leaves it set.
    voice_->level = 0;
    return false;
  }
  void silence() override {
    // Nothing to take out of the mix, so no SDL call is made; this also covers a repeated silence
    // and the destructor after one.
    if (voice_->level == 0) return;
    // Zeroed before the pad is told, because the pad reads this voice when it works out the new
    // mix.
    voice_->level = 0;
    if (const auto pad = pad_.lock()) pad->voiceChanged(voice_->locality);
  }

 private:
  std::weak_ptr<SdlGamepad> pad_;
  std::shared_ptr<Voice> voice_;
};

std::unique_ptr<HapticEngine> SdlGamepad::makeHapticEngine(HapticLocality locality) {
  if (!hapticLocalities().contains(locality)) return nullptr;
  // Done here so that the list does not grow as engines come and go.
  std::erase_if(voices_, [](const std::weak_ptr<Voice>& voice) { return voice.expired(); });
  auto voice = std::make_shared<Voice>(Voice{locality, 0});
  voices_.push_back(voice);
  return std::make_unique<SdlHapticEngine>(weak_from_this(), std::move(voice));
}

// Keeps one SdlGamepad per SDL instance id for as long as the device stays attached, so callers
// can compare pads by pointer. All changes to the list happen in update() and in the destructor.
class SdlGamepadSystem : public GamepadSystem {
 public:
  SdlGamepadSystem() {
    // No window of SDL's own: input is read whichever window has focus, and
    // the application keeps its own signal handling.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The hints come first because SDL consults them while it starts up. On failure ready_ stays
    // false, which turns update() into a no-op and skips the shutdown call.
    ready_ = SDL_Init(SDL_INIT_GAMECONTROLLER) == 0;
    if (!ready_) log::error("gamepad", std::string("controllers unavailable: ") + SDL_GetError());
  }
  ~SdlGamepadSystem() override {
    // Pads held elsewhere survive this object, so their controllers are closed now, while SDL's
    // subsystem is still running.
    for (const auto& pad : sources_) pad->markRemoved();
    sources_.clear();
    if (ready_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  SdlGamepadSystem(const SdlGamepadSystem&) = delete;
  SdlGamepadSystem& operator=(const SdlGamepadSystem&) = delete;

  void update() override {
    if (!ready_) return;
    // Also finds devices plugged in or removed since the last call.
    SDL_GameControllerUpdate();
    // Nobody reads SDL's event queue: keep it from filling.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    std::vector<std::shared_ptr<SdlGamepad>> current;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
      const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
      // SDL answers -1 for an index it cannot resolve.
      if (id < 0) continue;
      // Matched by instance id, since a device index can shift when another device leaves. Reusing
      // the same object keeps its levels and voices, and lets the comparisons below work on
      // pointers.
      const auto known = std::find_if(sources_.begin(), sources_.end(), [id](const auto& pad) { return pad->id() == id; });
      if (known != sources_.end()) {
        current.push_back(*known);
        continue;
      }
      ControllerHandle controller;
      // A joystick that is not a game controller, or one that fails to open, is still listed, with
      // a null handle and no extended profile.
      if (SDL_IsGameController(index) == SDL_TRUE) controller.reset(SDL_GameControllerOpen(index));
      current.push_back(std::make_shared<SdlGamepad>(id, std::move(controller)));
    }
    // Controllers that left, then those that arrived, each told once.
    for (const auto& pad : sources_) {
      if (std::find(current.begin(), current.end(), pad) != current.end()) continue;
      const auto identity = pad->identityText();
      pad->markRemoved();
      NotificationCenter::defaultCenter().post(kGamepadDidDisconnect, {{kGamepadIdentityKey, identity}});
    }
    auto previous = std::move(sources_);
    // Swapped in before the connect posts, so an observer of a connect finds the new pad in
    // sources().
    sources_ = std::move(current);
    for (const auto& pad : sources_) {
      if (std::find(previous.begin(), previous.end(), pad) != previous.end()) continue;
      NotificationCenter::defaultCenter().post(kGamepadDidConnect, {{kGamepadIdentityKey, pad->identityText()}});
    }

    // Runs after the list is settled, so pads that just left are not renewed and their closed
    // handles stay unused.
    const auto now = monotonicNow();
    for (const auto& pad : sources_) pad->refreshRumble(now);
  }

  std::vector<std::shared_ptr<GamepadSource>> sources() const override { return {sources_.begin(), sources_.end()}; }

 private:
  bool ready_ = false;
  std::vector<std::shared_ptr<SdlGamepad>> sources_;
};

}  // namespace

std::shared_ptr<GamepadSystem> sdlGamepadSystem() {
  // Created by the first call and kept until the process exits, so SDL starts once however many
  // callers ask.
  static const auto system = std::make_shared<SdlGamepadSystem>();
  return system;
}

}  // namespace zyl::platform::gamepad
