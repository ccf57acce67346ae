/*
 * Translates evdev key codes into USB HID usages and hands them to one installed handler. Focus
 * changes arrive at setConnected, which keeps the connected flag and posts a notification when it
 * flips; key codes arrive at key, which looks them up in a constant table and calls the handler.
 * Both work on the one object that shared() returns, so whoever installs the handler and the
 * window that feeds keys meet there.
 */
#include "platform/gamepad/keyboard_source.hpp"

#include <linux/input-event-codes.h>

#include <utility>

#include "platform/notification_center.hpp"

namespace zyl::platform::gamepad {
namespace {

struct KeyUsage {
  std::uint32_t evdev;
  std::uint16_t usage;
};

// hidUsageForEvdev scans this from the top, so row order does not matter. Digits need care when
// editing: 1 to 9 take 0x1e to 0x26 and 0 follows them at 0x27.
constexpr KeyUsage kKeys[] = {
    {KEY_A, 0x04}, {KEY_B, 0x05}, {KEY_C, 0x06}, {KEY_D, 0x07}, {KEY_E, 0x08}, {KEY_F, 0x09}, {KEY_G, 0x0a},
    {KEY_H, 0x0b}, {KEY_I, 0x0c}, {KEY_J, 0x0d}, {KEY_K, 0x0e}, {KEY_L, 0x0f}, {KEY_M, 0x10}, {KEY_N, 0x11},
    {KEY_O, 0x12}, {KEY_P, 0x13}, {KEY_Q, 0x14}, {KEY_R, 0x15}, {KEY_S, 0x16}, {KEY_T, 0x17}, {KEY_U, 0x18},
    {KEY_V, 0x19}, {KEY_W, 0x1a}, {KEY_X, 0x1b}, {KEY_Y, 0x1c}, {KEY_Z, 0x1d},
    {KEY_1, 0x1e}, {KEY_2, 0x1f}, {KEY_3, 0x20}, {KEY_4, 0x21}, {KEY_5, 0x22}, {KEY_6, 0x23}, {KEY_7, 0x24},
    {KEY_8, 0x25}, {KEY_9, 0x26}, {KEY_0, 0x27},
    {KEY_ENTER, 0x28}, {KEY_ESC, 0x29}, {KEY_BACKSPACE, 0x2a}, {KEY_TAB, 0x2b}, {KEY_SPACE, 0x2c},
    {KEY_F1, 0x3a}, {KEY_F2, 0x3b}, {KEY_F3, 0x3c}, {KEY_F4, 0x3d}, {KEY_F5, 0x3e}, {KEY_F6, 0x3f},
    {KEY_F7, 0x40}, {KEY_F8, 0x41}, {KEY_F9, 0x42}, {KEY_F10, 0x43}, {KEY_F11, 0x44}, {KEY_F12, 0x45},
    {KEY_INSERT, 0x49}, {KEY_HOME, 0x4a}, {KEY_PAGEUP, 0x4b}, {KEY_DELETE, 0x4c}, {KEY_END, 0x4d},
    {KEY_PAGEDOWN, 0x4e}, {KEY_RIGHT, 0x4f}, {KEY_LEFT, 0x50}, {KEY_DOWN, 0x51}, {KEY_UP, 0x52},
    {KEY_LEFTCTRL, 0xe0}, {KEY_LEFTSHIFT, 0xe1}, {KEY_LEFTALT, 0xe2},
    {KEY_RIGHTCTRL, 0xe4}, {KEY_RIGHTSHIFT, 0xe5}, {KEY_RIGHTALT, 0xe6},
};

}  // namespace

std::optional<std::uint16_t> hidUsageForEvdev(std::uint32_t code) {
  for (const auto& key : kKeys) {
    if (key.evdev == code) return key.usage;
  }
  return std::nullopt;
}

KeyboardSource& KeyboardSource::shared() {
  static KeyboardSource source;
  return source;
}

void KeyboardSource::setConnected(bool connected) {
  if (connected == connected_) return;
  // Stored before the post, so an observer that asks connected() already gets the new state.
  connected_ = connected;
  NotificationCenter::defaultCenter().post(connected ? kKeyboardDidConnect : kKeyboardDidDisconnect);
}

void KeyboardSource::key(std::uint32_t evdevCode, bool pressed) {
  if (!connected_ || !handler_) return;
  const auto usage = hidUsageForEvdev(evdevCode);
  if (!usage) return;
  auto handler = handler_;  // it may replace itself
  handler(*usage, pressed);
}

}  // namespace zyl::platform::gamepad
