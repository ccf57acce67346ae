#pragma once
// What one player's virtual controller currently holds (buttons, sticks,
// triggers, touch-pad contacts, motion), changed by the player's controller
// events and encoded into the input report of the emulated profile.
// A plain value; the owner serialises access.
#include <array>
#include <cstdint>
#include <span>

#include "stream-host/profile/remote_input_event.hpp"

namespace zyl::host {

struct MacVirtualGamepadState {
  struct Touch {
    bool active = false;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint8_t id = 0;  // 7 bits used
    friend bool operator==(const Touch&, const Touch&) = default;
  };

  // Button codes (bit n = code n + 1): 1 south, 2 east, 3 west, 4 north,
  // 5/6 left/right shoulder, 7 back, 8 start, 9 home, 10/11 stick presses,
  // 12-15 D-pad up/down/left/right, 16 touch-pad press.
  std::uint16_t buttons = 0;
  std::int16_t leftX = 0;
  std::int16_t leftY = 0;
  std::int16_t rightX = 0;
  std::int16_t rightY = 0;
  std::uint16_t leftTrigger = 0;
  std::uint16_t rightTrigger = 0;
  // The player's controller type, 0 to 4 (1 Xbox, 2 DualShock 4, 4 DualSense).
  std::uint8_t controllerType = 0;
  std::array<Touch, 2> touches{};
  std::array<float, 3> acceleration{};
  std::array<float, 3> gyroscope{};
  std::uint8_t nextTouchID = 0;

  // Applies one controller event (kinds 4, 5, 6, 8, 9, 10); false, and no
  // change, for any other kind or a value out of range.
  bool apply(const RemoteInputEvent& event);

  // The initial state with this state's controller type.
  MacVirtualGamepadState neutral() const;

  // Input reports. Each writes nothing unless the buffer has its exact
  // length (15, 17, 64 bytes); bytes no rule names are left as they are,
  // so callers pass a zeroed buffer.
  void encodeGeneric(std::span<std::uint8_t> report) const;
  void encodeXboxSeries(std::span<std::uint8_t> report) const;
  void encodeSony(std::span<std::uint8_t> report, bool dualShock4, std::uint8_t sequence,
                  std::uint64_t timestampMicros) const;

  friend bool operator==(const MacVirtualGamepadState&, const MacVirtualGamepadState&) = default;

 private:
  // 0 up, clockwise to 7 up-left; 8 centred (opposite directions cancel).
  std::uint8_t hatSwitch() const;
};

}  // namespace zyl::host
