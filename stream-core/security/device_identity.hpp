#pragma once
// This device's TLS identity: a P-256 private key kept in the keychain, a
// self-signed certificate for it, and the fingerprint peers pin. Created on
// first use and loaded unchanged afterwards, so a device keeps one
// fingerprint for the life of its keychain items.
//
// An identity is immutable once built and may be shared across threads.
// Loading or creating runs under one process-wide lock; across processes the
// keychain's own creation is atomic (a second creator finds the item taken
// and loads it).
#include <memory>
#include <string>
#include <string_view>

#include <openssl/x509.h>

#include "platform/keychain.hpp"
#include "stream-core/security/impl/openssl_handles.hpp"

namespace zyl::core {

// A certificate paired with its private key, as the TLS layer takes them.
struct ZYLTLSIdentity {
  platform::UniqueEvpPkey privateKey;
  impl::UniqueX509 certificate;
};

class ZYLDeviceIdentity {
 public:
  inline static constexpr std::string_view kCommonName = "ZYL Stream Apple";

  // Loads the identity of `ns` from `keychain`, creating what is missing;
  // never deletes or replaces an item. Throws ZYLSecurityError (keychain
  // with the store's status, identityGeneration, invalidCertificate) or the
  // OpenSSLError of a failed signature.
  explicit ZYLDeviceIdentity(std::string_view ns, const platform::Keychain& keychain = platform::Keychain());

  // The TLS identity of `ns`, loaded or created like the constructor does,
  // without computing or comparing fingerprints.
  static ZYLTLSIdentity internetRegistrationIdentity(std::string_view ns,
                                                     const platform::Keychain& keychain = platform::Keychain());

  // Lower-case hex SHA-256 of the SubjectPublicKeyInfo rebuilt from the
  // certificate's P-256 point. Throws ZYLSecurityError::invalidCertificate
  // when the key cannot be read or is not on P-256. Takes no lock.
  static std::string fingerprint(const X509* certificate);
  // The same fingerprint for a P-256 key (public or private). Throws
  // ZYLSecurityError::invalidCertificate when it is not one. Takes no lock.
  static std::string publicKeyFingerprint(const EVP_PKEY* key);

  const ZYLTLSIdentity& identity() const { return identity_; }
  const X509* certificate() const { return identity_.certificate.get(); }
  // The certificate's DER bytes.
  platform::Bytes certificateDER() const;
  const std::string& fingerprint() const { return fingerprint_; }

 private:
  ZYLTLSIdentity identity_;
  std::string fingerprint_;
};

}  // namespace zyl::core
