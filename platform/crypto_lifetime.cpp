#include "platform/crypto_lifetime.hpp"

#include <openssl/crypto.h>

#include <asio/ssl/detail/openssl_init.hpp>

namespace zyl::platform {

void keepCryptoStateUntilProcessEnd() {
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
  // asio's OpenSSL set-up unloads the configuration when its last reference
  // goes, among the static destructors at exit: never let go of one.
  [[maybe_unused]] static const auto* const kept = new asio::ssl::detail::openssl_init<true>();
}

}  // namespace zyl::platform
