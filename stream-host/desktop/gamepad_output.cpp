#include "stream-host/desktop/gamepad_output.hpp"

#include <algorithm>

namespace zyl::host {
namespace {

using Kind = MacGamepadOutput::Kind;

constexpr std::uint8_t kLeftTrigger = 0x08;
constexpr std::uint8_t kRightTrigger = 0x04;

MacGamepadOutput item(std::uint8_t playerID, Kind kind, std::uint16_t first, std::uint16_t second = 0,
                      std::uint8_t third = 0) {
  return MacGamepadOutput{playerID, kind, first, second, third, {}};
}

// Copies one trigger's half of an adaptive payload: its mode byte and its
// ten parameters.
void copyHalf(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& from, bool left) {
  const std::size_t mode = left ? 1 : 2;
  const std::size_t parameters = left ? 3 : 13;
  to[mode] = from[mode];
  std::copy_n(from.begin() + parameters, 10, to.begin() + parameters);
}

}  // namespace

MacGamepadOutput MacGamepadOutput::mergingAdaptive(const MacGamepadOutput& newer) const {
  if (kind != Kind::adaptiveTriggers || newer.kind != Kind::adaptiveTriggers ||
      adaptivePayload.size() != kAdaptivePayloadSize || newer.adaptivePayload.size() != kAdaptivePayloadSize) {
    return newer;
  }
  MacGamepadOutput merged = *this;
  merged.first = 0;
  merged.second = 0;
  merged.third = 0;
  const std::uint8_t sets = newer.adaptivePayload[0];
  merged.adaptivePayload[0] |= sets & (kLeftTrigger | kRightTrigger);
  if (sets & kLeftTrigger) copyHalf(merged.adaptivePayload, newer.adaptivePayload, true);
  if (sets & kRightTrigger) copyHalf(merged.adaptivePayload, newer.adaptivePayload, false);
  return merged;
}

std::array<std::uint8_t, MacGamepadOutput::kPacketSize> MacGamepadOutput::packet() const {
  std::array<std::uint8_t, kPacketSize> record{'Z', 'G', 'P', 'O', 3, playerID, static_cast<std::uint8_t>(kind), 0};
  if (kind == Kind::adaptiveTriggers && adaptivePayload.size() == kAdaptivePayloadSize) {
    std::copy(adaptivePayload.begin(), adaptivePayload.end(), record.begin() + 8);
  } else {
    record[8] = static_cast<std::uint8_t>(first >> 8);
    record[9] = static_cast<std::uint8_t>(first);
    record[10] = static_cast<std::uint8_t>(second >> 8);
    record[11] = static_cast<std::uint8_t>(second);
    record[12] = third;
  }
  return record;
}

std::vector<MacGamepadOutput> decodeXboxOutput(std::span<const std::uint8_t> report, std::uint8_t playerID) {
  if (report.size() == 9 && (report[0] == 0 || report[0] == 3)) report = report.subspan(1);
  if (report.size() != 8) return {};
  const std::uint8_t enable = report[0];
  if (enable > 15 || std::any_of(report.begin() + 1, report.begin() + 5, [](std::uint8_t m) { return m > 100; })) {
    return {};
  }
  const std::uint8_t duration = report[5];
  const auto motor = [&](std::size_t at, std::uint8_t enableBit) -> std::uint16_t {
    if ((enable & enableBit) == 0 || duration == 0) return 0;
    return static_cast<std::uint16_t>((std::uint32_t{report[at]} * 13107 + 10) / 20);
  };
  return {item(playerID, Kind::rumble, motor(3, 0x02), motor(4, 0x01)),
          item(playerID, Kind::triggerRumble, motor(1, 0x08), motor(2, 0x04))};
}

std::vector<MacGamepadOutput> decodeSonyOutput(std::span<const std::uint8_t> report, std::uint8_t playerID,
                                               bool dualShock4) {
  std::vector<MacGamepadOutput> items;
  if (dualShock4) {
    if (report.size() != 32 || report[0] != 0x05) return items;
    const std::uint8_t flags = report[1];
    if (flags & 0x01) items.push_back(item(playerID, Kind::rumble, report[5] * 257, report[4] * 257));
    if (flags & 0x02) items.push_back(item(playerID, Kind::rgb, report[6], report[7], report[8]));
    return items;
  }

  if ((report.size() != 63 && report.size() != 48) || report[0] != 0x02) return items;
  const std::uint8_t flags0 = report[1];
  const std::uint8_t flags1 = report[2];
  // The second rumble flag byte counts only when the first does not ask.
  const bool rumble = (flags0 & 0x01) != 0 || (report[39] & 0x04) != 0;
  if (rumble) items.push_back(item(playerID, Kind::rumble, report[4] * 257, report[3] * 257));
  if (flags1 & 0x04) items.push_back(item(playerID, Kind::rgb, report[45], report[46], report[47]));
  if (flags1 & 0x10) items.push_back(item(playerID, Kind::playerLEDs, report[44] & 0x1F));
  const std::uint8_t triggers = flags0 & (kLeftTrigger | kRightTrigger);
  if (triggers != 0) {
    auto adaptive = item(playerID, Kind::adaptiveTriggers, 0);
    adaptive.adaptivePayload.assign(MacGamepadOutput::kAdaptivePayloadSize, 0);
    auto& payload = adaptive.adaptivePayload;
    payload[0] = triggers;
    if (triggers & kLeftTrigger) {
      payload[1] = report[22];
      std::copy(report.begin() + 23, report.begin() + 33, payload.begin() + 3);
    }
    if (triggers & kRightTrigger) {
      payload[2] = report[11];
      std::copy(report.begin() + 12, report.begin() + 22, payload.begin() + 13);
    }
    items.push_back(std::move(adaptive));
  }
  return items;
}

}  // namespace zyl::host
