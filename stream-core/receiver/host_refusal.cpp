/*
 * Recognises a refusal by exact size, magic and version; the six bytes after the reason are not
 * checked.
 */
#include "stream-core/receiver/host_refusal.hpp"

namespace zyl::core {
namespace {
constexpr std::uint8_t kVersion = 2;
}

std::optional<ZYLHostRefusal> ZYLHostRefusal::parse(ByteView bytes) {
  if (bytes.size() != wireSize || !hasMagic(bytes, "ZERR") || bytes[4] != kVersion) return std::nullopt;
  return ZYLHostRefusal{bytes[5]};
}

}  // namespace zyl::core
