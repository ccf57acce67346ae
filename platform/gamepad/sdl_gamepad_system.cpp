#include "platform/gamepad/sdl_gamepad_system.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/log.hpp"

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

double stick(Sint16 value) { return std::max(-1.0, value / 32767.0); }
double trigger(Sint16 value) { return std::clamp(value / 32767.0, 0.0, 1.0); }

class SdlGamepad : public GamepadSource {
 public:
  SdlGamepad(SDL_JoystickID id, ControllerHandle controller) : id_(id), controller_(std::move(controller)) {
    if (controller_) {
      type_ = typeOf(SDL_GameControllerGetType(controller_.get()));
      rumble_ = SDL_GameControllerHasRumble(controller_.get()) == SDL_TRUE;
      light_ = SDL_GameControllerHasLED(controller_.get()) == SDL_TRUE;
    }
  }

  SDL_JoystickID id() const { return id_; }
  std::uint64_t identity() const override { return static_cast<std::uint64_t>(id_); }
  bool hasExtendedProfile() const override { return controller_ != nullptr; }
  ControllerType type() const override { return type_; }

  GamepadSample sample() const override {
    GamepadSample sample;
    if (!controller_) return sample;
    static constexpr std::pair<Button, SDL_GameControllerButton> kButtons[] = {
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
    auto* controller = controller_.get();
    for (const auto& [button, sdl] : kButtons) sample[button] = SDL_GameControllerGetButton(controller, sdl) != 0;
    // SDL's y grows downwards; a sample's grows upwards.
    sample[Axis::leftX] = stick(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX));
    sample[Axis::leftY] = -stick(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    sample[Axis::rightX] = stick(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX));
    sample[Axis::rightY] = -stick(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    sample[Axis::leftTrigger] = trigger(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    sample[Axis::rightTrigger] = trigger(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    return sample;
  }

  // SDL has one rumble call with two strengths: both handle motors and the
  // whole-controller motor go through it.
  bool hasMotor(MotorLocality) const override { return rumble_; }

  bool rumble(std::uint16_t low, std::uint16_t high) override {
    if (!rumble_) return false;
    low_ = low;
    high_ = high;
    return issue();
  }

  bool hasLight() const override { return light_; }
  bool setLight(std::uint8_t red, std::uint8_t green, std::uint8_t blue) override {
    return light_ && SDL_GameControllerSetLED(controller_.get(), red, green, blue) == 0;
  }

  void refreshRumble(Nanoseconds now) {
    if ((low_ > 0 || high_ > 0) && now - issued_ >= kRumbleRefresh) issue();
  }

 private:
  bool issue() {
    issued_ = monotonicNow();
    const bool done = SDL_GameControllerRumble(controller_.get(), low_, high_, kRumbleDurationMs) == 0;
    if (!done) low_ = high_ = 0;
    return done;
  }

  SDL_JoystickID id_;
  ControllerHandle controller_;
  ControllerType type_ = ControllerType::other;
  bool rumble_ = false;
  bool light_ = false;
  std::uint16_t low_ = 0;
  std::uint16_t high_ = 0;
  Nanoseconds issued_{};
};

class SdlGamepadSystem : public GamepadSystem {
 public:
  SdlGamepadSystem() {
    // No window of SDL's own: input is read whichever window has focus, and
    // the application keeps its own signal handling.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ready_ = SDL_Init(SDL_INIT_GAMECONTROLLER) == 0;
    if (!ready_) log::error("gamepad", std::string("controllers unavailable: ") + SDL_GetError());
  }
  ~SdlGamepadSystem() override {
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
      if (id < 0) continue;
      const auto known = std::find_if(sources_.begin(), sources_.end(), [id](const auto& pad) { return pad->id() == id; });
      if (known != sources_.end()) {
        current.push_back(*known);
        continue;
      }
      ControllerHandle controller;
      if (SDL_IsGameController(index) == SDL_TRUE) controller.reset(SDL_GameControllerOpen(index));
      current.push_back(std::make_shared<SdlGamepad>(id, std::move(controller)));
    }
    sources_ = std::move(current);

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
  static const auto system = std::make_shared<SdlGamepadSystem>();
  return system;
}

}  // namespace zyl::platform::gamepad
