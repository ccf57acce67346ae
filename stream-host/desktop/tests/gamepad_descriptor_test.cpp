// The report descriptors, read the way a HID parser reads them: a mistyped
// byte changes a report size, a usage count or the item structure.
#include <map>
#include <tuple>

#include <gtest/gtest.h>

#include "stream-host/desktop/gamepad_profile.hpp"

namespace zyl::host {
namespace {

using Profile = MacVirtualGamepadProfile;

enum class Main { input, output, feature };

struct Layout {
  // Bits per (report type, report id), the id byte not included.
  std::map<std::pair<Main, int>, int> bits;
  bool wellFormed = false;

  // Whole bytes of a report without its id byte; -1 when absent or not whole bytes.
  int bytes(Main type, int id) const {
    const auto found = bits.find({type, id});
    if (found == bits.end() || found->second % 8 != 0) return -1;
    return found->second / 8;
  }
  std::size_t reports(Main type) const {
    std::size_t count = 0;
    for (const auto& [key, size] : bits) count += key.first == type ? 1 : 0;
    return count;
  }
};

Layout walk(std::span<const std::uint8_t> descriptor) {
  Layout layout;
  int reportSize = 0;
  int reportCount = 0;
  int reportID = 0;
  int depth = 0;
  std::size_t at = 0;
  while (at < descriptor.size()) {
    const std::uint8_t prefix = descriptor[at];
    const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
    if (at + 1 + size > descriptor.size()) return layout;
    std::uint32_t data = 0;
    for (std::size_t i = 0; i < size; ++i) data |= std::uint32_t{descriptor[at + 1 + i]} << (8 * i);
    const int type = (prefix >> 2) & 3;
    const int tag = prefix >> 4;
    if (type == 0) {  // main
      if (tag == 0x8) layout.bits[{Main::input, reportID}] += reportSize * reportCount;
      if (tag == 0x9) layout.bits[{Main::output, reportID}] += reportSize * reportCount;
      if (tag == 0xB) layout.bits[{Main::feature, reportID}] += reportSize * reportCount;
      if (tag == 0xA) ++depth;
      if (tag == 0xC && --depth < 0) return layout;
    } else if (type == 1) {  // global
      if (tag == 0x7) reportSize = static_cast<int>(data);
      if (tag == 0x8) reportID = static_cast<int>(data);
      if (tag == 0x9) reportCount = static_cast<int>(data);
    }
    at += 1 + size;
  }
  layout.wellFormed = depth == 0;
  return layout;
}

TEST(GamepadDescriptor, LengthsAndStructure) {
  const std::tuple<Profile, std::size_t> cases[] = {
      {Profile::generic, 95}, {Profile::xboxSeries, 168}, {Profile::dualShock4, 171}, {Profile::dualSense, 187}};
  for (const auto& [profile, length] : cases) {
    const auto descriptor = reportDescriptor(profile);
    EXPECT_EQ(descriptor.size(), length) << static_cast<int>(profile);
    // One application collection of the game-pad usage.
    EXPECT_EQ((std::vector<std::uint8_t>(descriptor.begin(), descriptor.begin() + 6)),
              (std::vector<std::uint8_t>{0x05, 0x01, 0x09, 0x05, 0xA1, 0x01}));
    EXPECT_TRUE(walk(descriptor).wellFormed) << static_cast<int>(profile);
  }
}

TEST(GamepadDescriptor, ReportSizesMatchTheEncodersAndDecoders) {
  const auto generic = walk(reportDescriptor(Profile::generic));
  EXPECT_EQ(generic.bytes(Main::input, 0), 15);
  EXPECT_EQ(generic.reports(Main::output) + generic.reports(Main::feature), 0u);

  const auto xbox = walk(reportDescriptor(Profile::xboxSeries));
  EXPECT_EQ(xbox.bytes(Main::input, 0), 17);
  EXPECT_EQ(xbox.bytes(Main::output, 0), 8);
  EXPECT_EQ(xbox.reports(Main::feature), 0u);

  const auto ds4 = walk(reportDescriptor(Profile::dualShock4));
  EXPECT_EQ(ds4.bytes(Main::input, 1) + 1, 64);
  EXPECT_EQ(ds4.bytes(Main::output, 0x05), 31);
  EXPECT_EQ(ds4.bytes(Main::feature, 0x02), 36);
  EXPECT_EQ(ds4.bytes(Main::feature, 0x12), 15);
  EXPECT_EQ(ds4.bytes(Main::feature, 0xA3), 48);
  EXPECT_EQ(ds4.reports(Main::input) + ds4.reports(Main::output) + ds4.reports(Main::feature), 5u);

  const auto dualSense = walk(reportDescriptor(Profile::dualSense));
  EXPECT_EQ(dualSense.bytes(Main::input, 1) + 1, 64);
  EXPECT_EQ(dualSense.bytes(Main::output, 0x02), 47);
  EXPECT_EQ(dualSense.bytes(Main::feature, 0x05), 40);
  EXPECT_EQ(dualSense.bytes(Main::feature, 0x09), 19);
  EXPECT_EQ(dualSense.bytes(Main::feature, 0x20), 63);
  EXPECT_EQ(dualSense.reports(Main::input) + dualSense.reports(Main::output) + dualSense.reports(Main::feature), 5u);

  // The feature reports the devices answer are the declared ones plus their id.
  for (const auto& [profile, id, declared] : {std::tuple{Profile::dualShock4, 0x02, 36}, std::tuple{Profile::dualShock4, 0x12, 15},
                                             std::tuple{Profile::dualShock4, 0xA3, 48}, std::tuple{Profile::dualSense, 0x05, 40},
                                             std::tuple{Profile::dualSense, 0x09, 19}, std::tuple{Profile::dualSense, 0x20, 63}}) {
    const auto report = featureReport(profile, static_cast<std::uint32_t>(id), 1);
    ASSERT_TRUE(report) << id;
    EXPECT_EQ(report->size(), static_cast<std::size_t>(declared + 1)) << id;
    EXPECT_EQ(report->front(), id);
  }
}

}  // namespace
}  // namespace zyl::host
