#pragma once
// Which controller a virtual game controller pretends to be: the host
// user's choice (a selection, "automatic" following the player's reported
// controller type), the four emulated profiles with their device identity,
// HID report descriptor and the feature reports Sony controllers answer.
// Plain values and pure functions; any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/json.hpp"

namespace zyl::host {

enum class MacGamepadProfileSelection : std::uint8_t { automatic, xboxSeries, dualShock4, dualSense, generic };

std::string_view rawValue(MacGamepadProfileSelection selection);
std::optional<MacGamepadProfileSelection> gamepadProfileSelection(std::string_view raw);
void to_json(platform::Json& json, MacGamepadProfileSelection selection);
// Throws platform::JsonError for anything but one of the raw values.
void from_json(const platform::Json& json, MacGamepadProfileSelection& selection);

// The raw value also names the profile in serial numbers and feature reports.
enum class MacVirtualGamepadProfile : std::uint8_t { generic = 0, xboxSeries = 1, dualShock4 = 2, dualSense = 3 };

// The profile a selection gives for a player's controller type (under
// automatic: 1 Xbox Series, 2 DualShock 4, 4 DualSense, anything else generic).
MacVirtualGamepadProfile resolved(MacGamepadProfileSelection selection, std::uint8_t controllerType);

// How a profile's device presents itself to the system.
struct MacGamepadDeviceIdentity {
  std::string_view product;
  std::string_view manufacturer;
  std::uint32_t vendorID;
  std::uint32_t productID;
  std::uint32_t versionNumber;
};
MacGamepadDeviceIdentity deviceIdentity(MacVirtualGamepadProfile profile);

// The profile's HID report descriptor, byte for byte.
std::span<const std::uint8_t> reportDescriptor(MacVirtualGamepadProfile profile);
// Bytes of one input report, the report id included: 15, 17, 64, 64.
std::size_t inputReportLength(MacVirtualGamepadProfile profile);

// The feature report (id first) a Sony profile answers for players 1 to 4:
// motion calibration, pairing and firmware information; nothing otherwise.
std::optional<std::vector<std::uint8_t>> featureReport(MacVirtualGamepadProfile profile, std::uint32_t id,
                                                       std::uint8_t playerID);

}  // namespace zyl::host
