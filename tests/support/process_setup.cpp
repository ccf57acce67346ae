// Linked into every test program: runs before any test's static objects.
#include "platform/crypto_lifetime.hpp"

namespace {

[[gnu::constructor(101)]] void setUpTestProcess() { zyl::platform::keepCryptoStateUntilProcessEnd(); }

}  // namespace
