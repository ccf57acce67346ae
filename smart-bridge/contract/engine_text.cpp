/*
 * Reads request text under a size limit and names bytes by their SHA-256. parsed() refuses null or
 * oversized text with the empty-code Error, while public_digest() sets the authentication flag on
 * its failures, so a caller can tell the two apart.
 */
#include "smart-bridge/contract/engine_text.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "smart-bridge/contract/internet_error.hpp"

namespace zyl::internet {

platform::Json parsed(const char* text) {
  if (text == nullptr) throw Error(false);
  // Measured with a bound, so an unterminated giant is never walked to its end.
  const std::size_t length = strnlen(text, kRequestLimit + 1);
  // A text over the limit measures exactly kRequestLimit + 1, however long it is.
  if (length > kRequestLimit) throw Error(false);
  return platform::parseJson(std::string_view(text, length));
}

std::string public_digest(std::string_view bytes) {
  constexpr std::uint64_t kDigestInputLimit = 4ULL * 1024 * 1024 * 1024;
  if (bytes.size() > kDigestInputLimit) throw Error(true);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 || length != 32)
    throw Error(true);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: 0xba gives "ba".
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 0x0F]);
  }
  return hex;
}

}  // namespace zyl::internet
