/*
 * Reads X and Y of an EC key as OpenSSL parameters and lays them out as one fixed-size point, with
 * an empty result for any failure.
 */
#include "stream-core/security/impl/ec_point.hpp"

#include <string_view>

#include <openssl/core_names.h>

#include "stream-core/security/impl/openssl_handles.hpp"

namespace zyl::core::impl {

platform::Bytes uncompressedP256Point(const EVP_PKEY* key) {
  if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) return {};
  char curve[64] = {};
  std::size_t curveLength = 0;
  if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, curve, sizeof curve, &curveLength) != 1 ||
      std::string_view(curve) != "prime256v1")
    return {};
  BIGNUM* rawX = nullptr;
  BIGNUM* rawY = nullptr;
  const bool haveX = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_X, &rawX) == 1;
  // Owned before either result is checked, so X is freed even when reading Y fails.
  UniqueBignum x(rawX);
  const bool haveY = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_Y, &rawY) == 1;
  UniqueBignum y(rawY);
  if (!haveX || !haveY) return {};
  platform::Bytes point(65);
  point[0] = 0x04;
  // Padding keeps a coordinate with leading zero bytes at full width: X fills bytes 1 to 32, Y
  // bytes 33 to 64.
  if (BN_bn2binpad(x.get(), point.data() + 1, 32) != 32 || BN_bn2binpad(y.get(), point.data() + 33, 32) != 32)
    return {};
  return point;
}

}  // namespace zyl::core::impl
