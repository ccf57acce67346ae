#pragma once
// Bytes as lower-case hexadecimal, two digits a byte, high nibble first:
// the form of every fingerprint and digest the system compares as text.
#include <cstdint>
#include <span>
#include <string>

namespace zyl::platform {

inline std::string lowerHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const auto byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

}  // namespace zyl::platform
