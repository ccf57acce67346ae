#pragma once
// The uncompressed public point of a P-256 key, whatever point form the key
// was decoded from.
#include <openssl/evp.h>

#include "platform/keychain.hpp"

namespace zyl::core::impl {

// 65 bytes 0x04, X, Y; empty when the key is not an EC key on P-256 or its
// public point cannot be read.
platform::Bytes uncompressedP256Point(const EVP_PKEY* key);

}  // namespace zyl::core::impl
