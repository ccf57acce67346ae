#pragma once
// The host's own TLS identity: one P-256 private key in the keychain under a
// fixed tag, and the self-signed certificate the host issued for it, also in
// the keychain. Every TLS connection the host opens or accepts presents it,
// and its fingerprint is what peers pin. Created on first use and reused
// for the life of the keychain items; nothing deletes or renews them.
//
// This is not the shared core's device identity: other keychain items,
// another certificate, only the fingerprint rule in common.
//
// Immutable once built; share it across threads freely. Building runs under
// one process-wide lock (identityLock).
#include <mutex>
#include <optional>
#include <string>

#include <openssl/evp.h>

#include "platform/keychain.hpp"
#include "stream-core/security/device_identity.hpp"

namespace zyl::host {

class ZYLDeviceIdentity {
 public:
  // The keychain application tag of the private key.
  static const std::string& keyTag();

  // This process's identity, built from the default keychain on first use,
  // exactly once: later calls return it, or rethrow the error building it
  // raised (never retried).
  static const ZYLDeviceIdentity& loaded();

  // Loads the identity from `keychain`, creating what is missing. Only
  // loaded() and tests build one. Throws ZYLSecureControlError::unavailable
  // with the failing step's text, platform::KeychainError with a store
  // status, or the OpenSSLError of a failed signature.
  explicit ZYLDeviceIdentity(const platform::Keychain& keychain);

  // Lower-case hex SHA-256 (64 digits) of the SubjectPublicKeyInfo rebuilt
  // from a P-256 key's point; the same for the public and the private key.
  // Throws unavailable("Public key TLS tidak tersedia") for any other key.
  static std::string hash(const EVP_PKEY* key);

  // The private key and certificate, as the TLS layer takes them.
  const core::ZYLTLSIdentity& identity() const { return identity_; }
  // The fingerprint of the certificate's public key.
  const std::string& publicKeyHash() const { return publicKeyHash_; }

 private:
  std::optional<core::ZYLTLSIdentity> loadIdentity() const;
  std::optional<platform::KeychainKey> storedKey() const;
  bool hasHostCertificate() const;
  core::ZYLTLSIdentity createIdentity() const;
  core::ZYLTLSIdentity issueCertificate(platform::UniqueEvpPkey key, platform::ByteView applicationLabel) const;

  // Held for the whole of building an identity in this process.
  static std::mutex identityLock;

  platform::Keychain keychain_;
  core::ZYLTLSIdentity identity_;
  std::string publicKeyHash_;
};

}  // namespace zyl::host
