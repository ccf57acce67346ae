#pragma once
// Standard Base64 (RFC 4648 section 4): padding required, no white space,
// no URL-safe alphabet, and unused trailing bits must be zero.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zyl::platform {

std::string base64Encode(std::span<const std::uint8_t> bytes);
inline std::string base64Encode(std::string_view text) {
  return base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
// Nothing when the text is not strict Base64.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace zyl::platform
