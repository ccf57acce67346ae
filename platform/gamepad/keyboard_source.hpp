#pragma once
// The keyboard as one device: the window that has the keyboard focus feeds
// it, and one handler receives every key change as a USB HID usage. Posts
// "ZYLKeyboard.DidConnect" / "ZYLKeyboard.DidDisconnect" on the default
// notification centre when the focus comes and goes. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>

namespace zyl::platform::gamepad {

inline constexpr const char* kKeyboardDidConnect = "ZYLKeyboard.DidConnect";
inline constexpr const char* kKeyboardDidDisconnect = "ZYLKeyboard.DidDisconnect";

// The HID keyboard usage of a Linux evdev key code, for letters, digits,
// Return, Escape, Backspace, Tab, Space, F1-F12, Insert, Home, Page Up and
// Down, Delete, End, the arrows and both Controls, Shifts and Alts.
std::optional<std::uint16_t> hidUsageForEvdev(std::uint32_t code);

class KeyboardSource {
 public:
  using KeyHandler = std::function<void(std::uint16_t hidUsage, bool pressed)>;

  static KeyboardSource& shared();

  bool connected() const { return connected_; }
  // Replaces the previous handler; an empty one removes it.
  void setKeyHandler(KeyHandler handler) { handler_ = std::move(handler); }

  // Fed by the window: focus in and out (posts on a change only), and each
  // key by its evdev code (a toolkit's native scan code minus 8). Keys
  // without a usage, or while not connected, are dropped.
  void setConnected(bool connected);
  void key(std::uint32_t evdevCode, bool pressed);

 private:
  KeyboardSource() = default;
  bool connected_ = false;
  KeyHandler handler_;
};

}  // namespace zyl::platform::gamepad
