// What a game (any process that can open the virtual controller) makes the
// kernel hand the host: one uhid event, read as the device node's reader
// reads it, and an output report in it decoded for each controller model.
// Every decoded item belongs to the controller's player, keeps its values in
// range and travels as a record the player reads back as the same item.
#include <linux/uhid.h>

#include <algorithm>
#include <cstring>
#include <variant>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/hid/uhid_messages.hpp"
#include "stream-core/protocol/gamepad_output.hpp"
#include "stream-host/desktop/gamepad_output.hpp"

namespace {

using namespace zyl::host;
using zyl::fuzz::FuzzInput;
using zyl::platform::HidReportType;
namespace uhid = zyl::platform::uhid;

constexpr std::uint8_t kPlayer = 3;

// The event the input describes: its type, the fields of an output or
// set-report request, and the report bytes.
std::vector<std::uint8_t> eventFrom(FuzzInput& in) {
  uhid_event event{};
  const std::uint8_t kind = in.u8();
  switch (kind % 4) {
    case 0: {
      event.type = UHID_OUTPUT;
      event.u.output.rtype = in.u8() % 4;
      const auto report = in.take(in.u16() % (UHID_DATA_MAX + 1));
      std::copy(report.begin(), report.end(), event.u.output.data);
      // Usually the true size; sometimes the one the input names.
      event.u.output.size = (kind & 0x80) != 0 ? in.u16() : static_cast<std::uint16_t>(report.size());
      break;
    }
    case 1: {
      event.type = UHID_SET_REPORT;
      event.u.set_report.id = in.u32();
      event.u.set_report.rnum = in.u8();
      event.u.set_report.rtype = in.u8() % 4;
      const auto report = in.take(in.u16() % (UHID_DATA_MAX + 1));
      std::copy(report.begin(), report.end(), event.u.set_report.data);
      event.u.set_report.size = (kind & 0x80) != 0 ? in.u16() : static_cast<std::uint16_t>(report.size());
      break;
    }
    case 2:
      event.type = UHID_GET_REPORT;
      event.u.get_report.id = in.u32();
      event.u.get_report.rnum = in.u8();
      event.u.get_report.rtype = in.u8();
      break;
    default: event.type = in.u32(); break;
  }
  std::vector<std::uint8_t> bytes(sizeof event);
  std::memcpy(bytes.data(), &event, sizeof event);
  // The kernel may write a short event.
  if ((kind & 0x40) != 0) bytes.resize(in.u16() % (bytes.size() + 1));
  return bytes;
}

void checkItems(const std::vector<MacGamepadOutput>& items) {
  for (const auto& item : items) {
    ZYL_FUZZ_CHECK(item.playerID == kPlayer);
    if (item.kind == MacGamepadOutput::Kind::rgb) ZYL_FUZZ_CHECK(item.first <= 255 && item.second <= 255);
    if (item.kind == MacGamepadOutput::Kind::adaptiveTriggers)
      ZYL_FUZZ_CHECK(item.adaptivePayload.size() == MacGamepadOutput::kAdaptivePayloadSize);
    const auto record = item.packet();
    const auto read = zyl::core::ZYLGamepadOutput::parse(record);
    ZYL_FUZZ_CHECK(read.playerID == kPlayer && static_cast<int>(read.kind) == static_cast<int>(item.kind));
    if (item.kind == MacGamepadOutput::Kind::adaptiveTriggers) {
      ZYL_FUZZ_CHECK(std::equal(item.adaptivePayload.begin(), item.adaptivePayload.end(), read.payload.begin()));
    } else {
      ZYL_FUZZ_CHECK(read.first == item.first && read.second == item.second && read.third == item.third);
    }
  }
}

void decodeAll(std::span<const std::uint8_t> report) {
  checkItems(decodeXboxOutput(report, kPlayer));
  checkItems(decodeSonyOutput(report, kPlayer, true));
  checkItems(decodeSonyOutput(report, kPlayer, false));
}

}  // namespace

ZYL_FUZZ_TARGET(hid_output) {
  FuzzInput in(input);
  const bool numbered = in.flag();
  const std::vector<std::uint8_t> event = eventFrom(in);
  const auto request = uhid::decode(event, numbered);
  if (!request) return;
  const auto* set = std::get_if<uhid::SetReport>(&*request);
  if (set == nullptr) return;
  ZYL_FUZZ_CHECK(set->bytes.size() <= UHID_DATA_MAX);
  if (set->type != HidReportType::output) return;
  decodeAll(set->bytes);
  // A Sony report sent without its id gets it back in front.
  if (set->reportID != 0) {
    std::vector<std::uint8_t> withID{set->reportID};
    withID.insert(withID.end(), set->bytes.begin(), set->bytes.end());
    decodeAll(withID);
  }
}
