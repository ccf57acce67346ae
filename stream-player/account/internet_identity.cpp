/*
 * Derives a device's public key record from its TLS certificate and signs messages with the
 * matching private key. The constructor does all the checking before it fills the members, so
 * sign() and engineIdentity() only read finished values. Refusals go through one helper that
 * empties OpenSSL's error queue and throws the client's authentication error.
 */
#include "stream-player/account/internet_identity.hpp"

#include <array>
#include <cstdint>
#include <string_view>

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include "platform/base64.hpp"
#include "platform/log.hpp"
#include "platform/text.hpp"
#include "stream-core/security/impl/openssl_handles.hpp"
#include "stream-core/security/openssl_error.hpp"
#include "stream-player/account/internet_error.hpp"

namespace zyl::player {
namespace {

using platform::Bytes;

// SEQUENCE { SEQUENCE { id-ecPublicKey, prime256v1 }, BIT STRING (65 bytes) }
// up to the point itself.
constexpr std::array<std::uint8_t, 26> kSubjectPublicKeyInfoHeader{
    0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01,
    0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
// An uncompressed point: the form byte 0x04 and two 32-byte coordinates, 1 + 32 + 32.
constexpr std::size_t kPointSize = 65;

// What OpenSSL queued on the way to a refusal is not the caller's concern.
[[noreturn]] void refuse() {
  ERR_clear_error();
  throw InternetError::authentication();
}

// The size alone does not settle it, since other curves such as secp256k1 have 256 bits too; the
// group name must match as well.
bool isP256(const EVP_PKEY* key) {
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_EC || EVP_PKEY_get_bits(key) != 256) return false;
  char curve[64] = {};
  std::size_t length = 0;
  return EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, curve, sizeof curve, &length) == 1 &&
         std::string_view(curve, length) == "prime256v1";
}

// The encoded public point, which OpenSSL writes uncompressed whatever form
// the certificate carried.
Bytes exportedPoint(const EVP_PKEY* key) {
  Bytes point(kPointSize + 1);
  std::size_t length = 0;
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point.data(), point.size(),
                                      &length) != 1) {
    // An error that OpenSSL queued is thrown as itself; with none queued the caller gets the plain
    // authentication error.
    core::OpenSSLError error(0, {});
    if (core::OpenSSLError::takeQueued(error)) throw error;
    refuse();
  }
  point.resize(length);
  return point;
}

std::string lowerHexSHA256(const Bytes& bytes) {
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * sizeof digest);
  for (const std::uint8_t byte : digest) {
    // High half first: the byte 0x3f becomes "3" and then "f", so 32 bytes give 64 digits.
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

[[noreturn]] void signatureFailed() {
  // The code has to be read before refuse(), which clears the queue it comes from.
  if (const unsigned long code = ERR_get_error(); code != 0) {
    platform::log::error("internet",
                         "ZYL Internet device signature failed (" + std::to_string(static_cast<long>(code)) + ")");
  }
  refuse();
}

}  // namespace

InternetIdentity::InternetIdentity(const core::ZYLTLSIdentity& identity, std::string nativeID) {
  EVP_PKEY* privateKey = identity.privateKey.get();
  if (!privateKey) throw platform::KeychainError(platform::kKeychainItemNotFound);
  const X509* certificate = identity.certificate.get();
  if (!certificate) throw platform::KeychainError(platform::kKeychainItemNotFound);

  // Borrowed from the certificate, so it must not be freed here.
  const EVP_PKEY* publicKey = X509_get0_pubkey(certificate);
  if (!publicKey) refuse();
  if (!isP256(publicKey)) refuse();
  // The file keychain pairs key and certificate by name only: a device must
  // not register one key and sign with another.
  if (X509_check_private_key(certificate, privateKey) != 1) refuse();

  if (nativeID.empty() || nativeID.size() > kNativeIDLimit || !platform::isUTF8(nativeID)) refuse();

  const Bytes point = exportedPoint(publicKey);
  // The fixed header carries DER lengths that fit only a 65-byte point; another size or form would
  // make a malformed record. With the header's 26 bytes the record comes to 91.
  if (point.size() != kPointSize || point.front() != 0x04) refuse();

  publicKey_.assign(kSubjectPublicKeyInfoHeader.begin(), kSubjectPublicKeyInfoHeader.end());
  publicKey_.insert(publicKey_.end(), point.begin(), point.end());
  // The hash covers the whole record, header included, not the bare point.
  fingerprint_ = lowerHexSHA256(publicKey_);
  nativeID_ = std::move(nativeID);
  // The extra reference is taken before the shared pointer exists, so its deleter gives back
  // exactly this one and the caller's identity keeps its own.
  if (EVP_PKEY_up_ref(privateKey) != 1) refuse();
  key_ = std::shared_ptr<EVP_PKEY>(privateKey, [](EVP_PKEY* key) { EVP_PKEY_free(key); });
}

// Each call makes its own digest context, so copies signing on different threads share nothing but
// the key.
Bytes InternetIdentity::sign(platform::ByteView message) const {
  const core::impl::UniqueMdCtx context(EVP_MD_CTX_new());
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1)
    signatureFailed();
  std::size_t length = 0;
  // Without a buffer this call only reports the largest size a signature can take.
  if (EVP_DigestSign(context.get(), nullptr, &length, message.data(), message.size()) != 1) signatureFailed();
  Bytes signature(length);
  if (EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1)
    signatureFailed();
  // A DER ECDSA signature varies in length with its two integers, so the unused tail of the buffer
  // is cut off.
  signature.resize(length);
  return signature;
}

platform::Json InternetIdentity::engineIdentity() const {
  return platform::Json{
      {"native_id", nativeID_}, {"fingerprint", fingerprint_}, {"public_key", platform::base64Encode(publicKey_)}};
}

}  // namespace zyl::player
