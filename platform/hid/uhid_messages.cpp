#include "platform/hid/uhid_messages.hpp"

#include <linux/input.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace zyl::platform::uhid {
namespace {

uhid_event blank(std::uint32_t type) {
  uhid_event event;
  std::memset(&event, 0, sizeof event);
  event.type = type;
  return event;
}

// Copies a text into a fixed field, cut to leave its terminating zero.
template <std::size_t N>
void copyText(std::uint8_t (&field)[N], const std::string& text) {
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
}

std::optional<HidReportType> reportType(std::uint8_t uhidType) {
  switch (uhidType) {
    case UHID_FEATURE_REPORT: return HidReportType::feature;
    case UHID_OUTPUT_REPORT: return HidReportType::output;
    case UHID_INPUT_REPORT: return HidReportType::input;
    default: return std::nullopt;
  }
}

// Reports carry their number in front; a numbered report's number moves
// into reportID, an unnumbered one keeps every byte.
SetReport splitReport(std::optional<std::uint32_t> requestID, HidReportType type, std::uint8_t number,
                      const std::uint8_t* data, std::size_t size, bool numbered) {
  SetReport report{requestID, type, number, {}};
  if (numbered && size > 0) {
    report.reportID = data[0];
    report.bytes.assign(data + 1, data + size);
  } else {
    report.bytes.assign(data, data + size);
  }
  return report;
}

}  // namespace

std::optional<uhid_event> create(const VirtualHidProperties& properties) {
  const auto& descriptor = properties.reportDescriptor;
  if (descriptor.empty() || descriptor.size() > HID_MAX_DESCRIPTOR_SIZE) return std::nullopt;
  auto event = blank(UHID_CREATE2);
  auto& request = event.u.create2;
  copyText(request.name, properties.product);
  copyText(request.uniq, properties.serialNumber);
  request.rd_size = static_cast<std::uint16_t>(descriptor.size());
  request.bus = BUS_VIRTUAL;
  request.vendor = properties.vendorID;
  request.product = properties.productID;
  request.version = properties.versionNumber;
  std::memcpy(request.rd_data, descriptor.data(), descriptor.size());
  return event;
}

uhid_event destroy() { return blank(UHID_DESTROY); }

std::optional<uhid_event> input(std::span<const std::uint8_t> report) {
  if (report.empty() || report.size() > UHID_DATA_MAX) return std::nullopt;
  auto event = blank(UHID_INPUT2);
  event.u.input2.size = static_cast<std::uint16_t>(report.size());
  std::memcpy(event.u.input2.data, report.data(), report.size());
  return event;
}

uhid_event getReportReply(std::uint32_t requestID, std::uint16_t error, std::span<const std::uint8_t> report) {
  auto event = blank(UHID_GET_REPORT_REPLY);
  event.u.get_report_reply.id = requestID;
  event.u.get_report_reply.err = error;
  const std::size_t size = error == 0 ? std::min<std::size_t>(report.size(), UHID_DATA_MAX) : 0;
  event.u.get_report_reply.size = static_cast<std::uint16_t>(size);
  std::memcpy(event.u.get_report_reply.data, report.data(), size);
  return event;
}

uhid_event setReportReply(std::uint32_t requestID, std::uint16_t error) {
  auto event = blank(UHID_SET_REPORT_REPLY);
  event.u.set_report_reply.id = requestID;
  event.u.set_report_reply.err = error;
  return event;
}

std::optional<Request> decode(std::span<const std::uint8_t> bytes, bool numbered) {
  if (bytes.size() < sizeof(std::uint32_t)) return std::nullopt;
  // The kernel may write short events; the rest reads as zeros.
  auto event = blank(0);
  std::memcpy(&event, bytes.data(), std::min(bytes.size(), sizeof event));

  switch (event.type) {
    case UHID_OUTPUT: {
      const auto& output = event.u.output;
      const auto type = reportType(output.rtype);
      if (!type || output.size > UHID_DATA_MAX) return std::nullopt;
      return splitReport(std::nullopt, *type, 0, output.data, output.size, numbered);
    }
    case UHID_SET_REPORT: {
      const auto& request = event.u.set_report;
      const auto type = reportType(request.rtype);
      if (!type || request.size > UHID_DATA_MAX) return std::nullopt;
      return splitReport(request.id, *type, request.rnum, request.data, request.size, numbered);
    }
    case UHID_GET_REPORT: {
      const auto& request = event.u.get_report;
      const auto type = reportType(request.rtype);
      if (!type) return std::nullopt;
      return GetReport{request.id, *type, request.rnum};
    }
    default:
      return Other{event.type};
  }
}

bool usesReportIDs(std::span<const std::uint8_t> descriptor) {
  std::size_t at = 0;
  while (at < descriptor.size()) {
    const std::uint8_t prefix = descriptor[at];
    if (prefix == 0xFE) {  // long item: data size in the next byte
      if (at + 1 >= descriptor.size()) return false;
      at += 3 + descriptor[at + 1];
      continue;
    }
    const std::size_t size = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
    if ((prefix & 0xFC) == 0x84) return true;  // global item, tag 8: Report ID
    at += 1 + size;
  }
  return false;
}

}  // namespace zyl::platform::uhid
