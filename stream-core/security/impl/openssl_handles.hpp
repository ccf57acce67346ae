/*
 * Pairs each OpenSSL handle type with its own free function in a std::unique_ptr, so leaving a
 * scope by return or exception releases the handle.
 */
#pragma once
// Owners for the OpenSSL handles the transport and identity code hold.
#include <memory>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace zyl::core::impl {

// The free function is part of the type, so the deleter carries no state and handles of different
// types cannot be mixed.
template <typename T, void (*Free)(T*)>
struct OpenSslFree {
  void operator()(T* handle) const { Free(handle); }
};

using UniqueX509 = std::unique_ptr<X509, OpenSslFree<X509, X509_free>>;
using UniqueMdCtx = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX, EVP_MD_CTX_free>>;
using UniqueX509Store = std::unique_ptr<X509_STORE, OpenSslFree<X509_STORE, X509_STORE_free>>;
using UniqueX509StoreCtx = std::unique_ptr<X509_STORE_CTX, OpenSslFree<X509_STORE_CTX, X509_STORE_CTX_free>>;
using UniqueBignum = std::unique_ptr<BIGNUM, OpenSslFree<BIGNUM, BN_free>>;

}  // namespace zyl::core::impl
