#pragma once
// Keys of desktop input channels travel as PC scan codes of set 1 with an
// "extended" flag (the 0xE0 prefix), so hosts and players on different
// systems agree on physical keys. These tables translate between them and
// the virtual key codes the input sink takes. The tables are built once and
// read-only afterwards; any thread.
#include <cstdint>
#include <optional>

namespace zyl::host::DesktopScanCodes {

struct ScanCode {
  int value;
  bool extended;
  friend bool operator==(const ScanCode&, const ScanCode&) = default;
};

// The scan code of a key; the extended table is asked first. Nothing for a
// key without one (Function, volume keys, F17 and above, JIS keys).
std::optional<ScanCode> scan(std::uint16_t keyCode);
// The key of a scan code in the table the flag names: (0x1C, extended) is
// keypad Enter, (0x1C, not extended) Return.
std::optional<std::uint16_t> key(int scan, bool extended);

}  // namespace zyl::host::DesktopScanCodes
