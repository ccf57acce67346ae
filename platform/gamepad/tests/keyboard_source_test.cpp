/*
 * Checks the translation of evdev key codes to HID usages, then drives the shared keyboard source
 * through a connect, some keys and a disconnect. Keys come back through a handler and connection
 * changes through the notification center; both are recorded in local lists and compared at the
 * end.
 */
#include "platform/gamepad/keyboard_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/notification_center.hpp"

namespace zyl::platform::gamepad {
namespace {

TEST(HidUsageForEvdev, TranslatesTheListedKeys) {
  struct Case {
    std::uint32_t evdev;
    std::optional<std::uint16_t> usage;
  };
  // No single offset turns one numbering into the other: 30 gives 4 (26 less), but 44 gives 29 (15
  // less).
  const Case cases[] = {
      {30, 4},     // A
      {44, 29},    // Z
      {2, 30},     // 1
      {11, 39},    // 0
      {28, 40},    // Return
      {1, 41},     // Escape
      {57, 44},    // Space
      {59, 58},    // F1
      {88, 69},    // F12
      {111, 76},   // Delete
      {103, 82},   // Up
      {29, 224},   // left Control
      {42, 225},   // left Shift
      {100, 230},  // right Alt
      {12, std::nullopt},   // minus is not listed
      {96, std::nullopt},   // keypad Enter
      {0, std::nullopt},
      {100000, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hidUsageForEvdev(c.evdev), c.usage) << c.evdev;
}

TEST(KeyboardSource, DeliversKeysWhileConnectedAndPostsFocusChanges) {
  auto& keyboard = KeyboardSource::shared();
  std::vector<std::string> posted;
  auto record = [&](const std::string& name, const UserInfo&) { posted.push_back(name); };
  auto connect = NotificationCenter::defaultCenter().addObserver(kKeyboardDidConnect, record);
  auto disconnect = NotificationCenter::defaultCenter().addObserver(kKeyboardDidDisconnect, record);
  std::vector<std::pair<std::uint16_t, bool>> keys;
  keyboard.setKeyHandler([&](std::uint16_t usage, bool pressed) { keys.emplace_back(usage, pressed); });

  keyboard.key(30, true);  // not connected yet
  keyboard.setConnected(true);
  // Already connected, so this must not post a second connect.
  keyboard.setConnected(true);
  EXPECT_TRUE(keyboard.connected());
  keyboard.key(30, true);
  keyboard.key(12, true);  // no usage
  keyboard.key(30, false);
  keyboard.setConnected(false);
  keyboard.key(42, true);
  // The handler refers to the local keys, while the shared source lives on after the test, so it
  // is cleared before returning.
  keyboard.setKeyHandler(nullptr);

  // Key 30 while connected gives usage 4 down and up; 42 came after the disconnect and is dropped.
  EXPECT_EQ(keys, (std::vector<std::pair<std::uint16_t, bool>>{{4, true}, {4, false}}));
  EXPECT_EQ(posted, (std::vector<std::string>{kKeyboardDidConnect, kKeyboardDidDisconnect}));
}

}  // namespace
}  // namespace zyl::platform::gamepad
