#pragma once
// The 64-bit session token that binds every message of the binary stream
// protocol to one stream; 0 is never a valid token. Callable from any thread.
#include <cstdint>
#include <string_view>

namespace zyl::core {

struct ZYLSessionToken {
  ZYLSessionToken() = delete;

  // A fresh 63-bit random token, never 0. Throws
  // ZYLSecurityError::identityGeneration when the random source fails.
  static std::uint64_t random();

  // The token a player and a host that share a four-character access code
  // both derive: the code trimmed and upper-cased, then the first 8 bytes of
  // its SHA-256, big-endian (0 and 1 both become 1). Returns 0 when the code
  // is not exactly four characters.
  static std::uint64_t accessCode(std::string_view text);
};

}  // namespace zyl::core
