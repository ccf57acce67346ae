#include "stream-host/desktop/desktop_scan_codes.hpp"

#include <set>

#include <gtest/gtest.h>

namespace zyl::host {
namespace {

using DesktopScanCodes::ScanCode;

TEST(DesktopScanCodes, EveryKeyComesBackFromItsScanCode) {
  std::set<std::uint16_t> keys;
  std::set<int> ordinary;
  std::set<int> extended;
  for (int code = 0; code < 0x100; ++code) {
    const auto key = static_cast<std::uint16_t>(code);
    const auto scan = DesktopScanCodes::scan(key);
    if (!scan) continue;
    keys.insert(key);
    (scan->extended ? extended : ordinary).insert(scan->value);
    EXPECT_EQ(DesktopScanCodes::key(scan->value, scan->extended), key) << std::hex << code;
  }
  EXPECT_EQ(keys.size(), 106u);
  EXPECT_EQ(ordinary.size(), 90u);
  EXPECT_EQ(extended.size(), 16u);
  int shared = 0;
  for (const int scan : extended) shared += ordinary.contains(scan) ? 1 : 0;
  EXPECT_EQ(shared, 14);
}

TEST(DesktopScanCodes, TheExtendedFlagIsNeverIgnored) {
  EXPECT_EQ(DesktopScanCodes::scan(0x24), (ScanCode{0x1C, false}));  // Return
  EXPECT_EQ(DesktopScanCodes::scan(0x4C), (ScanCode{0x1C, true}));   // keypad Enter
  EXPECT_EQ(DesktopScanCodes::scan(0x37), (ScanCode{0x5B, true}));   // left Command
  EXPECT_EQ(DesktopScanCodes::scan(0x36), (ScanCode{0x5C, true}));   // right Command
  EXPECT_EQ(DesktopScanCodes::key(0x53, false), 0x41);               // keypad decimal point
  EXPECT_EQ(DesktopScanCodes::key(0x53, true), 0x75);                // forward delete
  EXPECT_EQ(DesktopScanCodes::key(0x52, true), 0x72);                // Help, where Insert is
  EXPECT_EQ(DesktopScanCodes::key(0x1D, false), 0x3B);
  EXPECT_EQ(DesktopScanCodes::key(0x1D, true), 0x3E);

  EXPECT_FALSE(DesktopScanCodes::scan(0x3F));  // Function
  EXPECT_FALSE(DesktopScanCodes::key(0x54, false));
  EXPECT_FALSE(DesktopScanCodes::key(0x1E, true));  // an extended code outside the table
  EXPECT_FALSE(DesktopScanCodes::key(0, false));
}

}  // namespace
}  // namespace zyl::host
