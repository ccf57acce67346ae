/*
 * Pairs OpenSSL handle types with their release functions, so an owner going out of scope frees
 * its handle.
 */
#pragma once
// Owners for the OpenSSL handles the pinned TLS channel holds.
#include <memory>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace zyl::smart::impl {

// The release function is part of the type, so the deleter stores nothing. Do not wrap a handle
// borrowed from a get0 call: its reference belongs to someone else.
template <typename T, void (*Free)(T*)>
struct OpenSslFree {
  void operator()(T* handle) const { Free(handle); }
};

using UniqueX509 = std::unique_ptr<X509, OpenSslFree<X509, X509_free>>;
using UniqueX509Store = std::unique_ptr<X509_STORE, OpenSslFree<X509_STORE, X509_STORE_free>>;
using UniqueX509StoreCtx = std::unique_ptr<X509_STORE_CTX, OpenSslFree<X509_STORE_CTX, X509_STORE_CTX_free>>;
using UniqueBignum = std::unique_ptr<BIGNUM, OpenSslFree<BIGNUM, BN_free>>;
using UniqueSslCtx = std::unique_ptr<SSL_CTX, OpenSslFree<SSL_CTX, SSL_CTX_free>>;
using UniqueSsl = std::unique_ptr<SSL, OpenSslFree<SSL, SSL_free>>;

}  // namespace zyl::smart::impl
