#pragma once
// The pin a TLS channel holds its peer to: the device fingerprint, the
// lower-case hex SHA-256 of the DER SubjectPublicKeyInfo of the device's
// P-256 key. Stateless; any thread; nothing here throws.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace zyl::smart::ZYLSmartTLSPin {

// What precedes the 65-byte point in the SubjectPublicKeyInfo of a P-256 key.
inline constexpr std::array<std::uint8_t, 26> kP256KeyInfoPrefix = {
    0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01,
    0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};

// Exactly 64 characters, each in 0-9 or a-f.
bool wellFormed(std::string_view fingerprint);

// The fingerprint of a P-256 key (public or private); nothing for any other
// key, whatever point form it was decoded from.
std::optional<std::string> fingerprint(const EVP_PKEY* key);

// The peer check: `leaf` is signed by its own key, passes X.509 evaluation
// now with itself as its only anchor (its dates), its key is P-256 and its
// fingerprint is `expected`.
bool matches(X509* leaf, std::string_view expected);

}  // namespace zyl::smart::ZYLSmartTLSPin
