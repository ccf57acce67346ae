#pragma once
// A controller made inside SDL for tests: its descriptor carries a real
// vendor and product id, so SDL names its type, and it records the rumble,
// trigger rumble, light, player index and effect calls that reach it. Main thread only, after SDL is up (make
// sdlGamepadSystem() first).
#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zyl::platform::gamepad::testing {

struct VirtualRumble {
  std::uint16_t low = 0;
  std::uint16_t high = 0;
  bool operator==(const VirtualRumble&) const = default;
};
struct VirtualLight {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const VirtualLight&) const = default;
};

class VirtualController {
 public:
  // Without trigger motors SDL reports no trigger rumble for the pad.
  VirtualController(std::uint16_t vendor, std::uint16_t product, const char* name, bool triggerMotors = true) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.nhats = 1;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = name;
    desc.userdata = this;
    desc.Rumble = [](void* self, Uint16 low, Uint16 high) {
      static_cast<VirtualController*>(self)->rumbles.push_back({low, high});
      return 0;
    };
    if (triggerMotors) {
      desc.RumbleTriggers = [](void* self, Uint16 left, Uint16 right) {
        static_cast<VirtualController*>(self)->triggerRumbles.push_back({left, right});
        return 0;
      };
    }
    desc.SetLED = [](void* self, Uint8 red, Uint8 green, Uint8 blue) {
      static_cast<VirtualController*>(self)->lights.push_back({red, green, blue});
      return 0;
    };
    desc.SetPlayerIndex = [](void* self, int index) { static_cast<VirtualController*>(self)->playerIndices.push_back(index); };
    desc.SendEffect = [](void* self, const void* data, int size) {
      const auto* bytes = static_cast<const std::uint8_t*>(data);
      static_cast<VirtualController*>(self)->effects.emplace_back(bytes, bytes + size);
      return 0;
    };
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index >= 0) {
      id_ = SDL_JoystickGetDeviceInstanceID(index);
      joystick_ = SDL_JoystickOpen(index);
      controller_ = SDL_GameControllerOpen(index);
    }
  }
  ~VirtualController() {
    if (joystick_) detach();
  }
  VirtualController(const VirtualController&) = delete;
  VirtualController& operator=(const VirtualController&) = delete;

  bool attached() const { return joystick_ != nullptr; }
  SDL_JoystickID id() const { return id_; }
  // Applied at the next poll. SDL maps a known vendor and product through
  // its own table, so the raw element is looked up in the controller's map.
  void press(SDL_GameControllerButton button, bool down) {
    const auto bind = SDL_GameControllerGetBindForButton(controller_, button);
    switch (bind.bindType) {
      case SDL_CONTROLLER_BINDTYPE_BUTTON:
        SDL_JoystickSetVirtualButton(joystick_, bind.value.button, down ? SDL_PRESSED : SDL_RELEASED);
        break;
      case SDL_CONTROLLER_BINDTYPE_AXIS:
        SDL_JoystickSetVirtualAxis(joystick_, bind.value.axis, down ? SDL_JOYSTICK_AXIS_MAX : SDL_JOYSTICK_AXIS_MIN);
        break;
      case SDL_CONTROLLER_BINDTYPE_HAT:
        hat_ = down ? (hat_ | bind.value.hat.hat_mask) : (hat_ & ~bind.value.hat.hat_mask);
        SDL_JoystickSetVirtualHat(joystick_, bind.value.hat.hat, static_cast<Uint8>(hat_));
        break;
      default:
        break;
    }
  }
  // SDL's own table may leave out the touchpad: map it to the last raw
  // button, as the real device's driver does.
  void mapTouchpad() {
    const auto bind = SDL_GameControllerGetBindForButton(controller_, SDL_CONTROLLER_BUTTON_TOUCHPAD);
    if (bind.bindType != SDL_CONTROLLER_BINDTYPE_NONE) return;
    char* mapping = SDL_GameControllerMapping(controller_);
    if (!mapping) return;
    std::string extended = std::string(mapping) + ",touchpad:b" + std::to_string(SDL_CONTROLLER_BUTTON_MAX - 1);
    SDL_free(mapping);
    SDL_GameControllerAddMapping(extended.c_str());
  }
  void move(SDL_GameControllerAxis axis, Sint16 value) {
    const auto bind = SDL_GameControllerGetBindForAxis(controller_, axis);
    if (bind.bindType == SDL_CONTROLLER_BINDTYPE_AXIS) SDL_JoystickSetVirtualAxis(joystick_, bind.value.axis, value);
  }
  void detach() {
    SDL_GameControllerClose(controller_);
    controller_ = nullptr;
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
      if (SDL_JoystickGetDeviceInstanceID(index) == id_) SDL_JoystickDetachVirtual(index);
    }
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
  }

  std::vector<VirtualRumble> rumbles;
  std::vector<VirtualRumble> triggerRumbles;  // left, right
  std::vector<VirtualLight> lights;
  std::vector<int> playerIndices;
  std::vector<std::vector<std::uint8_t>> effects;

 private:
  SDL_Joystick* joystick_ = nullptr;
  SDL_GameController* controller_ = nullptr;
  int hat_ = 0;
  SDL_JoystickID id_ = -1;
};

constexpr std::uint16_t kMicrosoft = 0x045e, kXboxOne = 0x02ea;
constexpr std::uint16_t kSony = 0x054c, kDualSense = 0x0ce6;

}  // namespace zyl::platform::gamepad::testing
