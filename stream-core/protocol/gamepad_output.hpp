#pragma once
// Gamepad output ("ZGPO", 32 bytes): rumble, light bar, trigger rumble,
// adaptive triggers and player lights that the host sends back for one
// virtual controller. A plain value; pure functions callable from any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "stream-core/protocol/adaptive_trigger_effect.hpp"
#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {

enum class ZYLGamepadOutputKind : std::uint8_t {
  rumble = 1,            // first: low-frequency motor, second: high-frequency motor
  rgbLED = 2,            // first red, second green, third blue, each 0..255
  triggerRumble = 3,     // first left, second right
  adaptiveTriggers = 4,  // the whole payload
  playerLEDs = 5,        // first and second: indicator state
};

// The kind of a raw wire byte; nothing for 0 and anything above 5.
std::optional<ZYLGamepadOutputKind> gamepadOutputKindFromRaw(std::uint8_t raw);

struct ZYLAdaptiveTriggerOutput {
  std::optional<ZYLAdaptiveTriggerEffect> left;
  std::optional<ZYLAdaptiveTriggerEffect> right;
  friend bool operator==(const ZYLAdaptiveTriggerOutput&, const ZYLAdaptiveTriggerOutput&) = default;
};

struct ZYLGamepadOutput {
  static constexpr std::size_t wireSize = 32;
  static constexpr std::uint8_t version = 3;

  std::uint8_t playerID = 1;  // controller slot 1..4
  ZYLGamepadOutputKind kind = ZYLGamepadOutputKind::rumble;
  std::uint16_t first = 0;   // payload bytes 0..1
  std::uint16_t second = 0;  // payload bytes 2..3
  std::uint8_t third = 0;    // payload byte 4
  std::array<std::uint8_t, 24> payload{};  // message bytes 8..31, first/second/third included

  // Throws ZYLProtocolError::invalidGamepadOutput.
  static ZYLGamepadOutput parse(ByteView bytes);

  // The trigger effects of an adaptiveTriggers output; nothing for another
  // kind or a mask that is 0 or has bits outside 0x0C. Never throws.
  std::optional<ZYLAdaptiveTriggerOutput> adaptiveTriggerOutput() const;

  friend bool operator==(const ZYLGamepadOutput&, const ZYLGamepadOutput&) = default;
};

}  // namespace zyl::core
