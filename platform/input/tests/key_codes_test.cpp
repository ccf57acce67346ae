// The injector's key table read backwards: a key a player saw by its input
// event code comes back as the virtual key code the injector would press.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdint>
#include <optional>

#include "platform/input/impl/key_table.hpp"
#include "platform/input/key_codes.hpp"

namespace zyl::platform::keys {
namespace {

TEST(KeyCodes, EveryInjectedKeyComesBackAsItself) {
  int known = 0;
  for (std::uint16_t code = 0; code < 0x80; ++code) {
    const auto key = find(code);
    if (!key) continue;
    ++known;
    EXPECT_EQ(virtualKeyCode(key->evdev), code) << "virtual key " << code;
  }
  EXPECT_EQ(known, 107);
}

TEST(KeyCodes, NamesKeysByPlace) {
  struct Case {
    std::uint16_t evdev;
    std::optional<std::uint16_t> virtualKey;
  };
  const Case cases[] = {
      {KEY_A, 0x00},         {KEY_ENTER, 0x24},   {KEY_KPENTER, 0x4C}, {KEY_RIGHTCTRL, 0x3E},
      {KEY_LEFTSHIFT, 0x38}, {KEY_RIGHTSHIFT, 0x3C}, {KEY_102ND, 0x0A}, {KEY_F17, std::nullopt},
      {KEY_VOLUMEUP, std::nullopt}, {0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(virtualKeyCode(c.evdev), c.virtualKey) << "evdev " << c.evdev;
}

}  // namespace
}  // namespace zyl::platform::keys
