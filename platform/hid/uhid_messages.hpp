#pragma once
// The messages exchanged with the kernel's uhid device node, as plain
// encoders and a decoder, so their layout is tested without /dev/uhid.
// Every message is one `struct uhid_event` written or read whole.
#include <linux/uhid.h>

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "platform/hid/virtual_hid_device.hpp"

namespace zyl::platform::uhid {

// UHID_CREATE2 with the descriptor, product name, serial number (as the
// unique id) and ids on the virtual bus; nothing when the descriptor is
// empty or longer than the kernel takes.
std::optional<uhid_event> create(const VirtualHidProperties& properties);
uhid_event destroy();
// UHID_INPUT2 carrying one input report; nothing when it is empty or longer
// than the kernel takes.
std::optional<uhid_event> input(std::span<const std::uint8_t> report);
uhid_event getReportReply(std::uint32_t requestID, std::uint16_t error, std::span<const std::uint8_t> report);
uhid_event setReportReply(std::uint32_t requestID, std::uint16_t error);

// What the kernel asks of the device. Reports arrive with their report
// number in front; `numbered` (whether the descriptor declares report ids)
// decides whether that byte is split off into reportID.
struct SetReport {
  std::optional<std::uint32_t> requestID;  // present for UHID_SET_REPORT, which wants a reply
  HidReportType type = HidReportType::output;
  std::uint8_t reportID = 0;
  std::vector<std::uint8_t> bytes;
};
struct GetReport {
  std::uint32_t requestID = 0;
  HidReportType type = HidReportType::feature;
  std::uint8_t reportID = 0;
};
struct Other {
  std::uint32_t type = 0;
};
using Request = std::variant<SetReport, GetReport, Other>;

// One event read from the device node; nothing when it is too short for
// its type or its lengths are out of range.
std::optional<Request> decode(std::span<const std::uint8_t> event, bool numbered);

// Whether a report descriptor declares report ids (a Report ID item).
bool usesReportIDs(std::span<const std::uint8_t> descriptor);

}  // namespace zyl::platform::uhid
