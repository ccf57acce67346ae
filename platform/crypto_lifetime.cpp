#include "platform/crypto_lifetime.hpp"

#include <openssl/crypto.h>

namespace zyl::platform {

void keepCryptoStateUntilProcessEnd() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }

}  // namespace zyl::platform
