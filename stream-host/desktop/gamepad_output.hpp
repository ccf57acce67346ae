#pragma once
// What games send back to a virtual controller (rumble, light bar, trigger
// rumble, adaptive triggers, player lights), decoded from the profile's HID
// output report into items for the player, and the 32-byte "ZGPO" record
// each item travels as. Plain values and pure functions; any thread.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zyl::host {

struct MacGamepadOutput {
  enum class Kind : std::uint8_t { rumble = 1, rgb = 2, triggerRumble = 3, adaptiveTriggers = 4, playerLEDs = 5 };

  static constexpr std::size_t kPacketSize = 32;
  static constexpr std::size_t kAdaptivePayloadSize = 23;

  std::uint8_t playerID = 1;
  Kind kind = Kind::rumble;
  // rumble: strong (left) and weak (right) motor, 0-65535; rgb: red, green,
  // blue; triggerRumble: left and right trigger motor; playerLEDs: the
  // indicator bits (0-31) in first.
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  std::uint8_t third = 0;
  // adaptiveTriggers only, 23 bytes: byte 0 which triggers it sets (0x08
  // left, 0x04 right), bytes 1/2 the left/right effect modes, 3-12 the left
  // and 13-22 the right effect parameters.
  std::vector<std::uint8_t> adaptivePayload;

  // Called on the pending item of the same player and kind with the newer
  // one: adaptive trigger updates keep the other trigger's effect; for
  // anything else the newer item wins.
  MacGamepadOutput mergingAdaptive(const MacGamepadOutput& newer) const;

  // The record: "ZGPO", version 3, player, kind, 0, then 24 payload bytes.
  std::array<std::uint8_t, kPacketSize> packet() const;

  friend bool operator==(const MacGamepadOutput&, const MacGamepadOutput&) = default;
};

// Output decoders, one per report format. They take one output report (its
// id first where the device put it there) and give no item for a report of
// the wrong length, id or value range.
// Xbox Series: 8 bytes (a 9-byte report led by 0 or 3 loses that byte).
std::vector<MacGamepadOutput> decodeXboxOutput(std::span<const std::uint8_t> report, std::uint8_t playerID);
// DualShock 4: id 0x05, 32 bytes. DualSense: id 0x02, 63 or 48 bytes.
std::vector<MacGamepadOutput> decodeSonyOutput(std::span<const std::uint8_t> report, std::uint8_t playerID,
                                               bool dualShock4);

}  // namespace zyl::host
