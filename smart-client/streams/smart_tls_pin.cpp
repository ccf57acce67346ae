#include "smart-client/streams/smart_tls_pin.hpp"

#include <algorithm>

#include <openssl/core_names.h>
#include <openssl/sha.h>

#include "platform/keychain.hpp"
#include "smart-client/streams/impl/openssl_owners.hpp"

namespace zyl::smart::ZYLSmartTLSPin {
namespace {

constexpr std::size_t kPointSize = 65;

// 0x04, X, Y of a P-256 key; empty for any other key.
platform::Bytes uncompressedPoint(const EVP_PKEY* key) {
  if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_EC || EVP_PKEY_get_bits(key) != 256) return {};
  char curve[64] = {};
  std::size_t curveLength = 0;
  if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, curve, sizeof curve, &curveLength) != 1 ||
      std::string_view(curve, curveLength) != "prime256v1")
    return {};
  BIGNUM* rawX = nullptr;
  BIGNUM* rawY = nullptr;
  const bool haveX = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_X, &rawX) == 1;
  impl::UniqueBignum x(rawX);
  const bool haveY = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_Y, &rawY) == 1;
  impl::UniqueBignum y(rawY);
  if (!haveX || !haveY) return {};
  platform::Bytes point(kPointSize);
  point[0] = 0x04;
  if (BN_bn2binpad(x.get(), point.data() + 1, 32) != 32 || BN_bn2binpad(y.get(), point.data() + 33, 32) != 32)
    return {};
  return point;
}

// The leaf as its own only anchor: chain building stops at it and its dates
// are checked. OpenSSL never checks an anchor's signature unless asked, and
// not even then for a leaf naming another issuer, so the leaf's signature
// by its own key is checked here.
bool validAsOwnAnchor(X509* leaf) {
  EVP_PKEY* key = X509_get0_pubkey(leaf);
  if (!key || X509_verify(leaf, key) != 1) return false;
  impl::UniqueX509Store anchors(X509_STORE_new());
  impl::UniqueX509StoreCtx evaluation(X509_STORE_CTX_new());
  if (!anchors || !evaluation || X509_STORE_add_cert(anchors.get(), leaf) != 1) return false;
  X509_STORE_set_flags(anchors.get(), X509_V_FLAG_PARTIAL_CHAIN);
  if (X509_STORE_CTX_init(evaluation.get(), anchors.get(), leaf, nullptr) != 1) return false;
  return X509_verify_cert(evaluation.get()) == 1;
}

}  // namespace

bool wellFormed(std::string_view fingerprint) {
  return fingerprint.size() == 64 && std::all_of(fingerprint.begin(), fingerprint.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::optional<std::string> fingerprint(const EVP_PKEY* key) {
  const platform::Bytes point = uncompressedPoint(key);
  if (point.size() != kPointSize || point[0] != 0x04) return std::nullopt;
  platform::Bytes keyInfo(kP256KeyInfoPrefix.begin(), kP256KeyInfoPrefix.end());
  keyInfo.insert(keyInfo.end(), point.begin(), point.end());
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(keyInfo.data(), keyInfo.size(), digest.data());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

bool matches(X509* leaf, std::string_view expected) {
  if (!leaf || !validAsOwnAnchor(leaf)) return false;
  const auto actual = fingerprint(X509_get0_pubkey(leaf));
  return actual && *actual == expected;
}

}  // namespace zyl::smart::ZYLSmartTLSPin
