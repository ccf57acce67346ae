#include "smart-bridge/records/base64_text.hpp"

#include "platform/base64.hpp"
#include "smart-bridge/contract/internet_error.hpp"

namespace zyl::internet {

std::string base64(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kBase64Bytes) throw Error(false);
  return platform::base64Encode(bytes);
}

Bytes unbase64(std::string_view text) {
  if (text.empty() || text.size() > kUnbase64Text || text.size() % 4 != 0) throw Error(false);
  auto decoded = platform::base64Decode(text);
  if (!decoded || platform::base64Encode(*decoded) != text) throw Error(false);
  return std::move(*decoded);
}

}  // namespace zyl::internet
