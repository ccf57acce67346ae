#pragma once
// A small DER writer for the one certificate the devices use: a self-signed
// X.509 v3 certificate for a P-256 key, signed with ECDSA over SHA-256, whose
// issuer and subject are one common name. It also writes the P-256
// SubjectPublicKeyInfo the device fingerprint is taken over. Writes only;
// nothing parses certificates with it. Stateless, callable from any thread.
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include <openssl/evp.h>

#include "platform/keychain.hpp"

namespace zyl::core::ZYLX509 {

using platform::ByteView;
using platform::Bytes;

// Complete DER encodings (tag, length, content) of the object identifiers.
const Bytes& ecdsaWithSHA256();  // 1.2.840.10045.4.3.2
const Bytes& ecPublicKey();      // 1.2.840.10045.2.1
const Bytes& prime256v1();       // 1.2.840.10045.3.1.7
const Bytes& commonName();       // 2.5.4.3

// Definite-form length octets: short form below 128, else 0x80 + count and
// the big-endian bytes without leading zeros.
Bytes length(std::size_t count);
// Tag, length of the content, content.
Bytes tagged(std::uint8_t tag, ByteView content);
// The elements concatenated in order, tagged 0x30.
Bytes sequence(std::initializer_list<ByteView> elements);
// A non-negative, minimally encoded INTEGER from big-endian magnitude bytes.
Bytes integer(ByteView magnitude);
// GeneralizedTime "YYYYMMDDHHMMSSZ" in UTC, whole seconds, whatever the
// process's time zone or locale.
Bytes generalizedTime(std::chrono::system_clock::time_point time);

// The ECDSA signature over SHA-256 of `message` (an ASN.1 ECDSA-Sig-Value).
// Throws the OpenSSLError of the failure (identityGeneration when OpenSSL
// gives none).
Bytes sign(EVP_PKEY* privateKey, ByteView message);

// The named-curve SubjectPublicKeyInfo of an uncompressed P-256 point
// (0x04, X, Y): 91 bytes for a 65-byte point.
Bytes subjectPublicKeyInfo(ByteView x963PublicKey);

// Validity of a written certificate around the moment it is written.
inline constexpr std::chrono::seconds kBackdating{300};
inline constexpr std::chrono::seconds kLifetime{630'720'000};  // 7,300 days

// The DER certificate for `privateKey` (P-256), valid from 300 s ago for
// 20 years, with a random positive 16-byte serial. Throws
// ZYLSecurityError::identityGeneration when the public key is unavailable,
// ZYLSecurityError::keychain(status) when the random source fails, and the
// OpenSSLError of a failed signature (identityGeneration when OpenSSL gives
// none).
Bytes selfSignedCertificate(EVP_PKEY* privateKey, std::string_view commonName);

}  // namespace zyl::core::ZYLX509
