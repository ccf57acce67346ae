#include "platform/hid/uhid_messages.hpp"

#include <linux/input.h>

#include <cstring>

#include <gtest/gtest.h>

namespace zyl::platform::uhid {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes raw(const uhid_event& event) {
  const auto* begin = reinterpret_cast<const std::uint8_t*>(&event);
  return Bytes(begin, begin + sizeof event);
}

VirtualHidProperties pad() {
  VirtualHidProperties properties;
  properties.reportDescriptor = {0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x85, 0x01, 0xC0};
  properties.product = "Wireless Controller Player 2";
  properties.manufacturer = "Maker";
  properties.serialNumber = "ZYL-MAC-P2-2";
  properties.vendorID = 0x054C;
  properties.productID = 0x09CC;
  properties.versionNumber = 0x0100;
  return properties;
}

TEST(UhidMessages, CreateCarriesTheDescriptorNamesAndIdsOnTheVirtualBus) {
  const auto event = create(pad());
  ASSERT_TRUE(event);
  EXPECT_EQ(event->type, UHID_CREATE2);
  const auto& request = event->u.create2;
  EXPECT_STREQ(reinterpret_cast<const char*>(request.name), "Wireless Controller Player 2");
  EXPECT_STREQ(reinterpret_cast<const char*>(request.uniq), "ZYL-MAC-P2-2");
  EXPECT_EQ(request.phys[0], 0);
  EXPECT_EQ(request.bus, BUS_VIRTUAL);
  EXPECT_EQ(request.vendor, 0x054Cu);
  EXPECT_EQ(request.product, 0x09CCu);
  EXPECT_EQ(request.version, 0x0100u);
  ASSERT_EQ(request.rd_size, 9);
  EXPECT_EQ(Bytes(request.rd_data, request.rd_data + 9), pad().reportDescriptor);
  EXPECT_EQ(request.rd_data[9], 0);
}

TEST(UhidMessages, CreateCutsLongTextsAndRefusesUnusableDescriptors) {
  auto properties = pad();
  properties.product = std::string(200, 'p');
  const auto event = create(properties);
  ASSERT_TRUE(event);
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(event->u.create2.name)), 127u);

  properties.reportDescriptor.clear();
  EXPECT_FALSE(create(properties));
  properties.reportDescriptor.assign(HID_MAX_DESCRIPTOR_SIZE + 1, 0);
  EXPECT_FALSE(create(properties));
  properties.reportDescriptor.assign(HID_MAX_DESCRIPTOR_SIZE, 0);
  EXPECT_TRUE(create(properties));
}

TEST(UhidMessages, InputCarriesOneReport) {
  const Bytes report{0x01, 0x80, 0x80, 0x7F};
  const auto event = input(report);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->type, UHID_INPUT2);
  ASSERT_EQ(event->u.input2.size, 4);
  EXPECT_EQ(Bytes(event->u.input2.data, event->u.input2.data + 4), report);
  EXPECT_FALSE(input(Bytes{}));
  EXPECT_FALSE(input(Bytes(UHID_DATA_MAX + 1, 0)));
}

TEST(UhidMessages, RepliesCarryTheRequestIdAndOnlySuccessfulData) {
  const Bytes feature{0x12, 1, 2, 3};
  auto reply = getReportReply(77, 0, feature);
  EXPECT_EQ(reply.type, UHID_GET_REPORT_REPLY);
  EXPECT_EQ(reply.u.get_report_reply.id, 77u);
  EXPECT_EQ(reply.u.get_report_reply.err, 0);
  ASSERT_EQ(reply.u.get_report_reply.size, 4);
  EXPECT_EQ(Bytes(reply.u.get_report_reply.data, reply.u.get_report_reply.data + 4), feature);

  reply = getReportReply(78, EOPNOTSUPP, feature);
  EXPECT_EQ(reply.u.get_report_reply.err, EOPNOTSUPP);
  EXPECT_EQ(reply.u.get_report_reply.size, 0);

  const auto set = setReportReply(79, 0);
  EXPECT_EQ(set.type, UHID_SET_REPORT_REPLY);
  EXPECT_EQ(set.u.set_report_reply.id, 79u);
}

uhid_event output(const Bytes& data, std::uint8_t rtype = UHID_OUTPUT_REPORT) {
  uhid_event event;
  std::memset(&event, 0, sizeof event);
  event.type = UHID_OUTPUT;
  std::memcpy(event.u.output.data, data.data(), data.size());
  event.u.output.size = static_cast<std::uint16_t>(data.size());
  event.u.output.rtype = rtype;
  return event;
}

TEST(UhidMessages, OutputReportsLoseTheirNumberOnlyOnNumberedDevices) {
  const auto event = raw(output({0x05, 0xAA, 0xBB}));
  auto numbered = std::get<SetReport>(*decode(event, true));
  EXPECT_FALSE(numbered.requestID);
  EXPECT_EQ(numbered.type, HidReportType::output);
  EXPECT_EQ(numbered.reportID, 0x05);
  EXPECT_EQ(numbered.bytes, (Bytes{0xAA, 0xBB}));

  auto plain = std::get<SetReport>(*decode(event, false));
  EXPECT_EQ(plain.reportID, 0);
  EXPECT_EQ(plain.bytes, (Bytes{0x05, 0xAA, 0xBB}));
}

TEST(UhidMessages, SetAndGetReportRequests) {
  uhid_event event;
  std::memset(&event, 0, sizeof event);
  event.type = UHID_SET_REPORT;
  event.u.set_report.id = 9;
  event.u.set_report.rnum = 0x12;
  event.u.set_report.rtype = UHID_FEATURE_REPORT;
  event.u.set_report.size = 2;
  event.u.set_report.data[0] = 0x12;
  event.u.set_report.data[1] = 0x34;
  const auto set = std::get<SetReport>(*decode(raw(event), true));
  EXPECT_EQ(set.requestID, 9u);
  EXPECT_EQ(set.type, HidReportType::feature);
  EXPECT_EQ(set.reportID, 0x12);
  EXPECT_EQ(set.bytes, Bytes{0x34});

  std::memset(&event, 0, sizeof event);
  event.type = UHID_GET_REPORT;
  event.u.get_report.id = 10;
  event.u.get_report.rnum = 0xA3;
  event.u.get_report.rtype = UHID_FEATURE_REPORT;
  const auto get = std::get<GetReport>(*decode(raw(event), true));
  EXPECT_EQ(get.requestID, 10u);
  EXPECT_EQ(get.type, HidReportType::feature);
  EXPECT_EQ(get.reportID, 0xA3);
}

TEST(UhidMessages, ShortEventsReadAsZerosAndBadOnesAreDropped) {
  // A get-report request cut after its report number: the type reads 0 (feature).
  uhid_event event;
  std::memset(&event, 0, sizeof event);
  event.type = UHID_GET_REPORT;
  event.u.get_report.id = 3;
  event.u.get_report.rnum = 2;
  event.u.get_report.rtype = UHID_INPUT_REPORT;
  auto bytes = raw(event);
  bytes.resize(4 + 5);
  const auto get = std::get<GetReport>(*decode(bytes, true));
  EXPECT_EQ(get.reportID, 2);
  EXPECT_EQ(get.type, HidReportType::feature);

  EXPECT_FALSE(decode(Bytes{1, 0, 0}, true));
  EXPECT_FALSE(decode(raw(output({1}, 7)), true));
  auto oversized = output({1});
  oversized.u.output.size = UHID_DATA_MAX + 1;
  EXPECT_FALSE(decode(raw(oversized), true));

  std::memset(&event, 0, sizeof event);
  event.type = UHID_START;
  EXPECT_EQ(std::get<Other>(*decode(raw(event), false)).type, static_cast<std::uint32_t>(UHID_START));
}

TEST(UhidMessages, ReportIdItemsAreFoundByWalkingItems) {
  // Logical maximum 0x85 is data, not a Report ID item.
  const Bytes plain{0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x26, 0x85, 0x00, 0x75, 0x08, 0xC0};
  const Bytes numbered{0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0xC0};
  EXPECT_FALSE(usesReportIDs(plain));
  EXPECT_TRUE(usesReportIDs(numbered));
}

}  // namespace
}  // namespace zyl::platform::uhid
