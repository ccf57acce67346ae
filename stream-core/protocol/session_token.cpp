/*
 * Makes session tokens either from secure random bytes or from the hash of an access code.
 */
#include "stream-core/protocol/session_token.hpp"

#include <openssl/sha.h>

#include <array>
#include <string>

#include "platform/secure_random.hpp"
#include "platform/text.hpp"
#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/core_errors.hpp"

namespace zyl::core {
namespace {

constexpr std::size_t kAccessCodeLength = 4;
constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

}  // namespace

std::uint64_t ZYLSessionToken::random() {
  for (;;) {
    std::array<std::uint8_t, 8> bytes{};
    if (platform::fillRandom(bytes) != 0) throw ZYLSecurityError::identityGeneration();
    // Clearing the top bit keeps the token within a signed 64-bit integer; a 0 is drawn again.
    const std::uint64_t token = u64(bytes, 0) & ~kTopBit;
    if (token != 0) return token;
  }
}

std::uint64_t ZYLSessionToken::accessCode(std::string_view text) {
  // Counting after the case mapping: upper-casing can change the count ("ß" → "SS").
  const std::string code = platform::toUpper(platform::trimWhitespace(text));
  // Counts graphemes, not bytes, so four characters may put more than four bytes into the hash.
  if (platform::graphemeCount(code) != kAccessCodeLength) return 0;
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(code.data()), code.size(), digest.data());
  const std::uint64_t token = u64(digest, 0);
  // Raising 0 to 1 leaves 0 free to mean a refused code.
  return token <= 1 ? 1 : token;
}

}  // namespace zyl::core
