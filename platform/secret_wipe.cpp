/*
 * Wipes through OpenSSL's OPENSSL_cleanse; an empty span is left alone.
 */
#include "platform/secret_wipe.hpp"

#include <openssl/crypto.h>

namespace zyl::platform {

void wipeSecret(std::span<std::uint8_t> bytes) noexcept {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

}  // namespace zyl::platform
