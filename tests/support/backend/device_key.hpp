#pragma once
// A device's P-256 key as the application would hold it: the public key
// text the backend registers (base64 of the SPKI DER), its fingerprint
// (lower-case hex SHA-256 of that DER) and signatures (base64 of the DER
// ECDSA-SHA256 signature).
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zyl::test::backend {

class DeviceKey {
 public:
  DeviceKey();
  // A P-256 key held elsewhere (a host's TLS identity), shared.
  explicit DeviceKey(EVP_PKEY* key);
  const std::string& public_key() const { return public_key_; }
  const std::string& fingerprint() const { return fingerprint_; }
  std::string sign(std::span<const std::uint8_t> message) const;

 private:
  struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  void describe();

  std::unique_ptr<EVP_PKEY, Free> key_;
  std::string public_key_;
  std::string fingerprint_;
};

// Lower-case hex SHA-256 of the key bytes that `public_key` (base64)
// encodes; empty when it is not base64.
std::string key_fingerprint(const std::string& public_key);

// True when `signature` (base64 DER) is a valid ECDSA-SHA256 signature of
// `message` by the key whose public text is `public_key`.
bool verify_signature(const std::string& public_key, std::span<const std::uint8_t> message,
                      const std::string& signature);

}  // namespace zyl::test::backend
