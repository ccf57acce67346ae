#include "stream-host/secure-control/device_identity.hpp"

#include <array>
#include <chrono>
#include <exception>
#include <memory>

#include <openssl/x509.h>

#include "platform/secure_random.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/impl/ec_point.hpp"
#include "stream-core/protocol/this_platform.hpp"
#include "stream-host/secure-control/host_certificate.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"

namespace zyl::host {
namespace {

using platform::Bytes;
using platform::ByteView;
using platform::Keychain;
using platform::KeychainError;
using platform::KeychainKey;
using platform::UniqueEvpPkey;

constexpr int kKeySizeInBits = 256;

ZYLSecureControlError notAvailable() { return ZYLSecureControlError::unavailable("Identitas TLS Host tidak tersedia"); }

core::impl::UniqueX509 parsedCertificate(const Bytes& der) {
  const unsigned char* cursor = der.data();
  core::impl::UniqueX509 certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  if (!certificate || cursor != der.data() + der.size()) return nullptr;
  return certificate;
}

}  // namespace

std::mutex ZYLDeviceIdentity::identityLock;

const std::string& ZYLDeviceIdentity::keyTag() {
  static const std::string tag = "id.zylstream.host." + std::string(core::kThisPlatform) + ".tls-key.v1";
  return tag;
}

const ZYLDeviceIdentity& ZYLDeviceIdentity::loaded() {
  static std::once_flag once;
  static std::unique_ptr<const ZYLDeviceIdentity> identity;
  static std::exception_ptr failure;
  std::call_once(once, [] {
    try {
      identity = std::make_unique<const ZYLDeviceIdentity>(Keychain());
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
  return *identity;
}

ZYLDeviceIdentity::ZYLDeviceIdentity(const Keychain& keychain) : keychain_(keychain) {
  std::lock_guard lock(identityLock);
  auto found = loadIdentity();
  identity_ = found ? std::move(*found) : createIdentity();
  const EVP_PKEY* key = identity_.certificate ? X509_get0_pubkey(identity_.certificate.get()) : nullptr;
  if (!key) throw notAvailable();
  publicKeyHash_ = hash(key);
}

std::string ZYLDeviceIdentity::hash(const EVP_PKEY* key) {
  try {
    return core::ZYLDeviceIdentity::publicKeyFingerprint(key);
  } catch (const core::ZYLSecurityError&) {
    throw ZYLSecureControlError::unavailable("Public key TLS tidak tersedia");
  }
}

// Two keys under the tag are an error, not a choice.
std::optional<KeychainKey> ZYLDeviceIdentity::storedKey() const {
  std::vector<KeychainKey> keys;
  const auto status = keychain_.copyPrivateKeys(platform::asBytes(keyTag()), keys);
  if (status == platform::kKeychainItemNotFound) return std::nullopt;
  if (status != platform::kKeychainSuccess) throw KeychainError(status);
  if (keys.size() != 1) throw notAvailable();
  return std::move(keys.front());
}

bool ZYLDeviceIdentity::hasHostCertificate() const {
  platform::KeychainCertificate certificate;
  const auto status = keychain_.copyCertificateLabelled(ZYLHostCertificate::kName, certificate);
  if (status == platform::kKeychainSuccess) return true;
  if (status == platform::kKeychainItemNotFound) return false;
  throw KeychainError(status);
}

std::optional<core::ZYLTLSIdentity> ZYLDeviceIdentity::loadIdentity() const {
  auto key = storedKey();
  if (!key) return std::nullopt;
  if (!key->ellipticCurve || key->sizeInBits != kKeySizeInBits || key->applicationLabel.empty()) throw notAvailable();

  Bytes der;
  const auto status = keychain_.copyCertificate(key->applicationLabel, der);
  if (status == platform::kKeychainItemNotFound) {
    // A labelled certificate of another key means our own went missing;
    // issuing a second one would hide that.
    if (hasHostCertificate()) throw KeychainError(status);
    return issueCertificate(std::move(key->key), key->applicationLabel);
  }
  if (status != platform::kKeychainSuccess) throw KeychainError(status);
  auto certificate = parsedCertificate(der);
  if (!certificate) throw notAvailable();
  // The certificate must carry this very key to make an identity with it.
  if (X509_check_private_key(certificate.get(), key->key.get()) != 1) throw KeychainError(platform::kKeychainItemNotFound);
  return core::ZYLTLSIdentity{std::move(key->key), std::move(certificate)};
}

core::ZYLTLSIdentity ZYLDeviceIdentity::createIdentity() const {
  // A labelled certificate without its key is never replaced by a new key.
  if (hasHostCertificate()) throw notAvailable();
  UniqueEvpPkey key;
  const auto status = keychain_.createPrivateKey(platform::asBytes(keyTag()), key);
  if (status == platform::kKeychainDuplicateItem) {
    // Another process created the key between our search and now: use it.
    if (auto found = loadIdentity()) return std::move(*found);
  }
  if (status != platform::kKeychainSuccess) throw KeychainError(status);
  const auto label = Keychain::publicKeyHash(key.get());
  return issueCertificate(std::move(key), label);
}

core::ZYLTLSIdentity ZYLDeviceIdentity::issueCertificate(UniqueEvpPkey key, ByteView applicationLabel) const {
  const auto point = core::impl::uncompressedP256Point(key.get());
  if (point.empty() || applicationLabel.empty()) throw ZYLSecureControlError::unavailable("Gagal membuat identitas TLS");
  std::array<std::uint8_t, ZYLHostCertificate::kSerialBytes> serial{};
  if (platform::fillRandom(serial) != 0) throw ZYLSecureControlError::unavailable("Gagal membuat serial identitas TLS");
  const auto der = ZYLHostCertificate::build(key.get(), point, serial, std::chrono::system_clock::now());
  auto certificate = parsedCertificate(der);
  if (!certificate) throw ZYLSecureControlError::unavailable("Sertifikat TLS Host tidak valid");
  const auto status = keychain_.addCertificate(ZYLHostCertificate::kName, applicationLabel, der);
  if (status != platform::kKeychainSuccess && status != platform::kKeychainDuplicateItem)
    throw ZYLSecureControlError::unavailable("Gagal menyimpan sertifikat TLS Host");
  if (X509_check_private_key(certificate.get(), key.get()) != 1)
    throw ZYLSecureControlError::unavailable("Keychain tidak dapat memuat identitas TLS Host");
  return {std::move(key), std::move(certificate)};
}

}  // namespace zyl::host
