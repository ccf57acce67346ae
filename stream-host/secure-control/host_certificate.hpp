#pragma once
// The host's self-signed X.509 v3 certificate: one P-256 key, ECDSA over
// SHA-256, issuer and subject the common name "ZYL Stream Host", usable for
// TLS server and client authentication, valid for 7,300 days. Stateless,
// callable from any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <openssl/evp.h>

#include "platform/keychain.hpp"

namespace zyl::host::ZYLHostCertificate {

// The common name, also the certificate's keychain label.
inline constexpr std::string_view kName = "ZYL Stream Host";
inline constexpr std::size_t kSerialBytes = 16;
inline constexpr std::chrono::seconds kBackdating{300};
inline constexpr std::chrono::seconds kLifetime{630'720'000};

// The DER certificate of `privateKey`, whose uncompressed public point
// (04 ‖ X ‖ Y) is `publicPoint`: serial number from the random `serial`
// bytes, valid from `now` − 300 s to `now` + 630,720,000 s. Throws the
// OpenSSLError of a failed signature, or
// ZYLSecureControlError::unavailable("Gagal menandatangani identitas TLS")
// when OpenSSL gives none.
platform::Bytes build(EVP_PKEY* privateKey, platform::ByteView publicPoint,
                      std::span<const std::uint8_t, kSerialBytes> serial, std::chrono::system_clock::time_point now);

}  // namespace zyl::host::ZYLHostCertificate
