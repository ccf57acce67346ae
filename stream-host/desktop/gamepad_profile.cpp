/*
 * Converts profile selections to and from their text, settles a selection into a concrete profile,
 * and supplies that profile's identity and feature reports. Parsing and formatting search the same
 * table, so a selection written to JSON reads back unchanged. The report builders start from
 * zero-filled buffers and set only some bytes; featureReport picks the builder by profile and
 * report id.
 */
#include "stream-host/desktop/gamepad_profile.hpp"

#include <array>
#include <utility>

namespace zyl::host {
namespace {

constexpr std::array<std::pair<MacGamepadProfileSelection, std::string_view>, 5> kSelections{{
    {MacGamepadProfileSelection::automatic, "automatic"},
    {MacGamepadProfileSelection::xboxSeries, "xboxSeries"},
    {MacGamepadProfileSelection::dualShock4, "dualShock4"},
    {MacGamepadProfileSelection::dualSense, "dualSense"},
    {MacGamepadProfileSelection::generic, "generic"},
}};

// Stores the value low byte first in two's complement: -8000 is 0xE0C0, so 0xC0 goes to at and
// 0xE0 to at + 1. The caller must make sure both positions exist.
void put16(std::vector<std::uint8_t>& report, std::size_t at, std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  report[at] = static_cast<std::uint8_t>(bits);
  report[at + 1] = static_cast<std::uint8_t>(bits >> 8);
}

std::vector<std::uint8_t> calibration(std::uint8_t id, bool dualShock4) {
  std::vector<std::uint8_t> report(dualShock4 ? 37 : 41, 0);
  report[0] = id;
  // Gyroscope ranges: DualShock 4 alternates plus and minus, DualSense gives
  // the three plus values first.
  const std::array<std::int16_t, 6> gyro = dualShock4
      ? std::array<std::int16_t, 6>{8000, -8000, 8000, -8000, 8000, -8000}
      : std::array<std::int16_t, 6>{8000, 8000, 8000, -8000, -8000, -8000};
  // Six values fill bytes 7 to 18 and the eight below fill 19 to 34, so both report lengths hold
  // them. Bytes 1 to 6 and the tail stay zero.
  for (std::size_t i = 0; i < gyro.size(); ++i) put16(report, 7 + 2 * i, gyro[i]);
  const std::array<std::int16_t, 8> rest{500, 500, 8192, -8192, 8192, -8192, 8192, -8192};
  for (std::size_t i = 0; i < rest.size(); ++i) put16(report, 19 + 2 * i, rest[i]);
  return report;
}

// Byte 1 varies with the player and byte 2 with the profile, so the bytes after the id differ for
// each pair: player 3 on dualSense gives 3, 3, then the four fixed bytes.
std::vector<std::uint8_t> pairing(std::uint8_t id, bool dualShock4, std::uint8_t playerID, MacVirtualGamepadProfile profile) {
  std::vector<std::uint8_t> report(dualShock4 ? 16 : 20, 0);
  report[0] = id;
  report[1] = playerID;
  report[2] = static_cast<std::uint8_t>(profile);
  report[3] = 0x4C;
  report[4] = 0x59;
  report[5] = 0x5A;
  report[6] = 0x02;
  return report;
}

std::vector<std::uint8_t> firmware(std::uint8_t id, bool dualShock4) {
  std::vector<std::uint8_t> report(dualShock4 ? 49 : 64, 0);
  report[0] = id;
  constexpr std::string_view kBuildDate = "Oct 10 2026";
  // The text takes bytes 1 to 11 without a terminator; byte 12 is already zero and ends it.
  std::copy(kBuildDate.begin(), kBuildDate.end(), report.begin() + 1);
  report[dualShock4 ? 35 : 28] = 1;
  return report;
}

}  // namespace

std::string_view rawValue(MacGamepadProfileSelection selection) {
  for (const auto& [value, raw] : kSelections) {
    if (value == selection) return raw;
  }
  // Reached only by a value without a table row, such as an integer cast to the enum.
  return "automatic";
}

std::optional<MacGamepadProfileSelection> gamepadProfileSelection(std::string_view raw) {
  for (const auto& [value, text] : kSelections) {
    if (text == raw) return value;
  }
  return std::nullopt;
}

void to_json(platform::Json& json, MacGamepadProfileSelection selection) { json = std::string(rawValue(selection)); }

void from_json(const platform::Json& json, MacGamepadProfileSelection& selection) {
  const auto* text = json.get_ptr<const std::string*>();
  const auto parsed = text ? gamepadProfileSelection(*text) : std::nullopt;
  if (!parsed) throw platform::JsonError("not a controller profile selection");
  // Assigned only after parsing succeeded, so a throw leaves the caller's value as it was.
  selection = *parsed;
}

// An explicit choice wins over the reported type: dualSense with controllerType 1 stays dualSense,
// while automatic with 1 falls through to the second switch and gives xboxSeries.
MacVirtualGamepadProfile resolved(MacGamepadProfileSelection selection, std::uint8_t controllerType) {
  switch (selection) {
    case MacGamepadProfileSelection::xboxSeries: return MacVirtualGamepadProfile::xboxSeries;
    case MacGamepadProfileSelection::dualShock4: return MacVirtualGamepadProfile::dualShock4;
    case MacGamepadProfileSelection::dualSense: return MacVirtualGamepadProfile::dualSense;
    case MacGamepadProfileSelection::generic: return MacVirtualGamepadProfile::generic;
    case MacGamepadProfileSelection::automatic: break;
  }
  switch (controllerType) {
    case 1: return MacVirtualGamepadProfile::xboxSeries;
    case 2: return MacVirtualGamepadProfile::dualShock4;
    case 4: return MacVirtualGamepadProfile::dualSense;
    default: return MacVirtualGamepadProfile::generic;
  }
}

MacGamepadDeviceIdentity deviceIdentity(MacVirtualGamepadProfile profile) {
  switch (profile) {
    case MacVirtualGamepadProfile::generic:
      return {"ZYL Virtual Controller", "ZYL Stream", 0x5A59, 0x4D40, 0x0100};
    case MacVirtualGamepadProfile::xboxSeries:
      return {"Xbox Wireless Controller", "Microsoft", 0x045E, 0x0B12, 0x0509};
    case MacVirtualGamepadProfile::dualShock4:
      return {"Wireless Controller", "Sony Interactive Entertainment", 0x054C, 0x09CC, 0x0100};
    case MacVirtualGamepadProfile::dualSense:
      return {"DualSense Wireless Controller", "Sony Interactive Entertainment", 0x054C, 0x0CE6, 0x0100};
  }
  // Only a value outside the enum gets here. The generic case returns inside the switch, so the
  // recursion ends after one step.
  return deviceIdentity(MacVirtualGamepadProfile::generic);
}

std::optional<std::vector<std::uint8_t>> featureReport(MacVirtualGamepadProfile profile, std::uint32_t id,
                                                       std::uint8_t playerID) {
  // Applies to all reports, including calibration and firmware, whose contents do not depend on
  // the player.
  if (playerID < 1 || playerID > 4) return std::nullopt;
  if (profile == MacVirtualGamepadProfile::dualShock4) {
    switch (id) {
      case 0x02: return calibration(0x02, true);
      case 0x12: return pairing(0x12, true, playerID, profile);
      case 0xA3: return firmware(0xA3, true);
      default: return std::nullopt;
    }
  }
  if (profile == MacVirtualGamepadProfile::dualSense) {
    switch (id) {
      case 0x05: return calibration(0x05, false);
      case 0x09: return pairing(0x09, false, playerID, profile);
      case 0x20: return firmware(0x20, false);
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace zyl::host
