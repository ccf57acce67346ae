#include "tests/support/backend/device_key.hpp"

#include <openssl/x509.h>

#include <stdexcept>
#include <vector>

#include "platform/base64.hpp"

namespace zyl::test::backend {

namespace {

struct FreeContext {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

std::string hex(const unsigned char* bytes, unsigned int length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

}  // namespace

DeviceKey::DeviceKey() : key_(EVP_EC_gen("P-256")) {
  if (!key_) throw std::runtime_error("P-256 key generation failed");
  describe();
}

DeviceKey::DeviceKey(EVP_PKEY* key) {
  if (key == nullptr || EVP_PKEY_up_ref(key) != 1) throw std::runtime_error("no key to share");
  key_.reset(key);
  describe();
}

void DeviceKey::describe() {
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(key_.get(), &der);
  if (length <= 0) throw std::runtime_error("public key encoding failed");
  const std::vector<std::uint8_t> spki(der, der + length);
  OPENSSL_free(der);
  public_key_ = platform::base64Encode(spki);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  EVP_Digest(spki.data(), spki.size(), digest, &digest_length, EVP_sha256(), nullptr);
  fingerprint_ = hex(digest, digest_length);
}

std::string DeviceKey::sign(std::span<const std::uint8_t> message) const {
  const std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
  std::size_t length = 0;
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length, message.data(), message.size()) != 1)
    throw std::runtime_error("signing failed");
  std::vector<std::uint8_t> signature(length);
  if (EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1)
    throw std::runtime_error("signing failed");
  signature.resize(length);
  return platform::base64Encode(signature);
}

std::string key_fingerprint(const std::string& public_key) {
  const auto bytes = platform::base64Decode(public_key);
  if (!bytes) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  EVP_Digest(bytes->data(), bytes->size(), digest, &digest_length, EVP_sha256(), nullptr);
  return hex(digest, digest_length);
}

bool verify_signature(const std::string& public_key, std::span<const std::uint8_t> message,
                      const std::string& signature) {
  const auto spki = platform::base64Decode(public_key);
  const auto der = platform::base64Decode(signature);
  if (!spki || !der) return false;
  const unsigned char* cursor = spki->data();
  const std::unique_ptr<EVP_PKEY, FreeKey> key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(spki->size())));
  const std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
  return key && context && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
         EVP_DigestVerify(context.get(), der->data(), der->size(), message.data(), message.size()) == 1;
}

}  // namespace zyl::test::backend
