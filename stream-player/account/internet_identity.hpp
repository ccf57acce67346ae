#pragma once
// A role's device identity as the internet service knows it: the native id,
// the P-256 public key as a SubjectPublicKeyInfo, its fingerprint (the same
// one the local transport pins, so a device has one fingerprint) and the
// private key that signs the engine's authentication messages.
//
// Immutable once built; copies share one up-referenced key and may be used
// from any thread (the engine signs on its worker). The private key never
// leaves the value: it is only ever used by sign().
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <openssl/evp.h>

#include "platform/json.hpp"
#include "platform/keychain.hpp"
#include "stream-core/security/device_identity.hpp"

namespace zyl::player {

class InternetIdentity {
 public:
  inline static constexpr std::size_t kNativeIDLimit = 160;  // UTF-8 bytes

  // Checks `identity` and derives the public key record. Throws
  // platform::KeychainError (item not found) when the key or the certificate
  // is missing; core::OpenSSLError when reading the public point fails with
  // an error of OpenSSL's; InternetError::authentication when the
  // certificate's key is not a P-256 key, is not the private key's, or the
  // native id is empty, longer than 160 bytes or not UTF-8.
  InternetIdentity(const core::ZYLTLSIdentity& identity, std::string nativeID);

  const std::string& nativeID() const { return nativeID_; }
  // Lower-case hex SHA-256 of publicKey(): 64 digits.
  const std::string& fingerprint() const { return fingerprint_; }
  // DER SubjectPublicKeyInfo of the uncompressed point: 91 bytes.
  const platform::Bytes& publicKey() const { return publicKey_; }

  // The DER (X9.62) ECDSA signature over SHA-256 of `message`. Throws
  // InternetError::authentication on any failure, after logging OpenSSL's
  // error code when it gave one.
  platform::Bytes sign(platform::ByteView message) const;

  // {"native_id", "fingerprint", "public_key": standard Base64 of publicKey()}.
  platform::Json engineIdentity() const;

 private:
  std::string nativeID_;
  std::string fingerprint_;
  platform::Bytes publicKey_;
  std::shared_ptr<EVP_PKEY> key_;
};

// Builds a role's identity when its account is first needed; may block on
// the keychain and may throw whatever building failed with.
using InternetIdentityProvider = std::function<InternetIdentity()>;

}  // namespace zyl::player
