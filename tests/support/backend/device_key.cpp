/*
 * Holds a P-256 key, derives its registered texts once at construction, and signs and verifies
 * with SHA-256 through OpenSSL. Both constructors end in the same step, which encodes the public
 * half and hashes those same bytes, so key text and fingerprint cannot disagree. Verification is a
 * free function that needs only the texts; it answers false for unreadable input, while failures
 * in building a key or signing throw.
 */
#include "tests/support/backend/device_key.hpp"

#include <openssl/x509.h>

#include <stdexcept>
#include <vector>

#include "platform/base64.hpp"
#include "tests/support/backend/canonical_json.hpp"

namespace zyl::test::backend {

namespace {

struct FreeContext {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

}  // namespace

DeviceKey::DeviceKey() : key_(EVP_EC_gen("P-256")) {
  if (!key_) throw std::runtime_error("P-256 key generation failed");
  describe();
}

DeviceKey::DeviceKey(EVP_PKEY* key) {
  // Taking a reference of its own lets this object free the key on destruction while the caller
  // still owns theirs. The count is raised before key_ takes the pointer, so a failure here
  // releases nothing.
  if (key == nullptr || EVP_PKEY_up_ref(key) != 1) throw std::runtime_error("no key to share");
  key_.reset(key);
  describe();
}

void DeviceKey::describe() {
  unsigned char* der = nullptr;
  // Given a null pointer, OpenSSL allocates the buffer itself; it has to go back through
  // OPENSSL_free once copied.
  const int length = i2d_PUBKEY(key_.get(), &der);
  if (length <= 0) throw std::runtime_error("public key encoding failed");
  const std::vector<std::uint8_t> spki(der, der + length);
  OPENSSL_free(der);
  public_key_ = platform::base64Encode(spki);
  fingerprint_ = sha256_hex({reinterpret_cast<const char*>(spki.data()), spki.size()});
}

std::string DeviceKey::sign(std::span<const std::uint8_t> message) const {
  const std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
  std::size_t length = 0;
  // The call with a null buffer only asks for the largest possible size; the second one signs and
  // sets the real length.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length, message.data(), message.size()) != 1)
    throw std::runtime_error("signing failed");
  std::vector<std::uint8_t> signature(length);
  if (EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1)
    throw std::runtime_error("signing failed");
  // A DER ECDSA signature varies in length, so unused bytes at the end must go before encoding.
  signature.resize(length);
  return platform::base64Encode(signature);
}

std::string key_fingerprint(const std::string& public_key) {
  const auto bytes = platform::base64Decode(public_key);
  // Only the base64 is checked: bytes that are no key at all still get a fingerprint.
  if (!bytes) return {};
  return sha256_hex({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
}

bool verify_signature(const std::string& public_key, std::span<const std::uint8_t> message,
                      const std::string& signature) {
  const auto spki = platform::base64Decode(public_key);
  const auto der = platform::base64Decode(signature);
  if (!spki || !der) return false;
  const unsigned char* cursor = spki->data();
  // Parsing moves the pointer it is given, so it gets a separate cursor; bytes that are no public
  // key yield null and end as false.
  const std::unique_ptr<EVP_PKEY, FreeKey> key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(spki->size())));
  const std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
  // OpenSSL reports a mismatch as 0 and some errors as negative numbers, so only an exact 1 counts
  // as valid.
  return key && context && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
         EVP_DigestVerify(context.get(), der->data(), der->size(), message.data(), message.size()) == 1;
}

}  // namespace zyl::test::backend
