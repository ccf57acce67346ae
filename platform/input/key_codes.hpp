#pragma once
// Keys named the other way round from the injector's table: a player reads
// the Linux input event code of a key it saw and needs the virtual key code
// the remote-input tables use for that key. Read-only tables; any thread.
#include <cstdint>
#include <optional>

namespace zyl::platform::keys {

// The virtual key code of the key whose Linux input event code (on evdev X
// servers: the X keycode - 8) is `evdev`; nothing for a key the injector
// does not know.
std::optional<std::uint16_t> virtualKeyCode(std::uint16_t evdev);

}  // namespace zyl::platform::keys
