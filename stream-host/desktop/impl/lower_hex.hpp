#pragma once
// Bytes as lower-case hexadecimal, two digits a byte.
#include <cstdint>
#include <span>
#include <string>

namespace zyl::host::impl {

inline std::string lowerHex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const auto byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0F]);
  }
  return text;
}

}  // namespace zyl::host::impl
