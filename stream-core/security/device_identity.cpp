/*
 * Builds a TLS identity from a keychain in steps that depend on each other: the private key is
 * found or made first, its public-key hash then finds the certificate, and a missing certificate
 * is signed with that key. Both entry points that load an identity do this under one process-wide
 * mutex; the constructor goes on to compare the certificate's fingerprint with the key's.
 * Fingerprints of keys and certificates go through the same point-to-digest path, so they can be
 * compared as plain strings.
 */
#include "stream-core/security/device_identity.hpp"

#include <mutex>

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/impl/ec_point.hpp"
#include "stream-core/security/x509.hpp"

namespace zyl::core {
namespace {

using platform::Bytes;
using platform::Keychain;
using platform::KeychainStatus;
using platform::UniqueEvpPkey;

// Held for the whole of every load-or-create in this process.
std::mutex keychainLock;

// A stored key is searched for by this exact text ("a" gives "a.tls.private-key"), so a changed
// suffix would miss it and create a new key, and with it a new fingerprint.
std::string keyTag(std::string_view ns) { return std::string(ns) + ".tls.private-key"; }
std::string certificateLabel(std::string_view ns) { return std::string(ns) + ".tls.certificate"; }

std::string fingerprintOfPoint(const Bytes& point) {
  const auto info = ZYLX509::subjectPublicKeyInfo(point);
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(info.data(), info.size(), digest);
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * sizeof digest);
  for (auto byte : digest) {
    // High half first, so the byte 0xA7 becomes "a7" and the 32-byte digest becomes 64 characters.
    text.push_back(hex[byte >> 4]);
    text.push_back(hex[byte & 0x0F]);
  }
  return text;
}

UniqueEvpPkey loadOrCreatePrivateKey(const Keychain& keychain, platform::ByteView tag) {
  UniqueEvpPkey key;
  auto status = keychain.copyPrivateKey(tag, key);
  if (status == platform::kKeychainItemNotFound) {
    status = keychain.createPrivateKey(tag, key);
    // Another process created it between our search and our creation.
    if (status == platform::kKeychainDuplicateItem) status = keychain.copyPrivateKey(tag, key);
    else if (status == platform::kKeychainKeyGeneration) throw ZYLSecurityError::identityGeneration();
  }
  // Judges whichever keychain call ran last: the first search, the creation, or the second search
  // after a duplicate.
  if (status != platform::kKeychainSuccess) throw ZYLSecurityError::keychain(status);
  if (!key) throw ZYLSecurityError::identityGeneration();
  return key;
}

// The attribute that finds the key's certificate: its public-key hash.
Bytes certificateQuery(const EVP_PKEY* privateKey) {
  auto hash = Keychain::publicKeyHash(privateKey);
  if (hash.empty()) throw ZYLSecurityError::identityGeneration();
  return hash;
}

impl::UniqueX509 certificateFromDER(const Bytes& der) {
  const unsigned char* cursor = der.data();
  impl::UniqueX509 certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  // d2i_X509 moves the cursor past what it parsed, so a cursor short of the end means extra bytes
  // follow the certificate; those are refused too.
  if (!certificate || cursor != der.data() + der.size()) throw ZYLSecurityError::invalidCertificate();
  return certificate;
}

impl::UniqueX509 loadOrCreateCertificate(const Keychain& keychain, std::string_view label, EVP_PKEY* privateKey,
                                         std::string_view commonName) {
  // The lookup goes by the key's hash, not by the label, which is only used when a certificate is
  // added.
  const auto hash = certificateQuery(privateKey);
  Bytes der;
  auto status = keychain.copyCertificate(hash, der);
  if (status == platform::kKeychainSuccess) return certificateFromDER(der);
  if (status != platform::kKeychainItemNotFound) throw ZYLSecurityError::keychain(status);

  der = ZYLX509::selfSignedCertificate(privateKey, commonName);
  // Parsed before it is stored, so bytes that do not read back as a certificate never reach the
  // keychain.
  auto certificate = certificateFromDER(der);
  status = keychain.addCertificate(label, hash, der);
  if (status == platform::kKeychainDuplicateItem) {
    // Another process stored one first; use that one.
    status = keychain.copyCertificate(hash, der);
    // If this second read fails, its status reaches the throw below; the certificate made here is
    // returned only when the keychain accepted it.
    if (status == platform::kKeychainSuccess) return certificateFromDER(der);
  }
  if (status != platform::kKeychainSuccess) throw ZYLSecurityError::keychain(status);
  return certificate;
}

// Caller holds keychainLock.
ZYLTLSIdentity loadOrCreate(std::string_view ns, const Keychain& keychain) {
  const auto tag = keyTag(ns);
  auto key = loadOrCreatePrivateKey(keychain, platform::asBytes(tag));
  auto certificate = loadOrCreateCertificate(keychain, certificateLabel(ns), key.get(), ZYLDeviceIdentity::kCommonName);
  if (!key || !certificate) throw ZYLSecurityError::identityGeneration();
  return {std::move(key), std::move(certificate)};
}

}  // namespace

ZYLDeviceIdentity::ZYLDeviceIdentity(std::string_view ns, const Keychain& keychain) {
  std::lock_guard lock(keychainLock);
  identity_ = loadOrCreate(ns, keychain);
  const auto point = impl::uncompressedP256Point(identity_.privateKey.get());
  // The fingerprint is defined over a P-256 point, so a stored key of another kind ends the
  // construction here.
  if (point.empty()) throw ZYLSecurityError::identityGeneration();
  fingerprint_ = fingerprintOfPoint(point);
  // A stored certificate for another key is refused, never replaced.
  if (fingerprint(identity_.certificate.get()) != fingerprint_) throw ZYLSecurityError::invalidCertificate();
}

ZYLTLSIdentity ZYLDeviceIdentity::internetRegistrationIdentity(std::string_view ns, const Keychain& keychain) {
  std::lock_guard lock(keychainLock);
  return loadOrCreate(ns, keychain);
}

std::string ZYLDeviceIdentity::fingerprint(const X509* certificate) {
  if (!certificate) throw ZYLSecurityError::invalidCertificate();
  return publicKeyFingerprint(X509_get0_pubkey(certificate));
}

std::string ZYLDeviceIdentity::publicKeyFingerprint(const EVP_PKEY* key) {
  // A null key takes the same path as an unreadable one: an empty point, then the throw.
  const auto point = key ? impl::uncompressedP256Point(key) : Bytes{};
  if (point.empty()) throw ZYLSecurityError::invalidCertificate();
  return fingerprintOfPoint(point);
}

Bytes ZYLDeviceIdentity::certificateDER() const {
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_X509 allocates the output itself and returns its length; that buffer
  // belongs to OpenSSL's allocator, hence the copy and OPENSSL_free.
  const int size = i2d_X509(identity_.certificate.get(), &der);
  if (size <= 0) throw ZYLSecurityError::invalidCertificate();
  Bytes bytes(der, der + size);
  OPENSSL_free(der);
  return bytes;
}

}  // namespace zyl::core
