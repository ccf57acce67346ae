#pragma once
// The keyboard's keys by virtual key code: the Linux input event code of the
// same physical key (X keycodes are these + 8 on evdev servers) and the
// keysym a US layout gives it (to find the key on other servers).
#include <cstdint>
#include <optional>

namespace zyl::platform::keys {

struct Key {
  std::uint16_t evdev;
  unsigned long keysym;
};

std::optional<Key> find(std::uint16_t virtualKeyCode);

}  // namespace zyl::platform::keys
