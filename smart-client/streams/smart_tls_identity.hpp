#pragma once
// The local side of a pinned TLS channel: a certificate and its private key.
// The key is only ever handed to a TLS context; it is never exported,
// copied out or logged. Move-only and immutable; any thread may use it.
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "platform/keychain.hpp"
#include "smart-client/streams/impl/openssl_owners.hpp"

namespace zyl::smart {

class ZYLSmartTLSIdentity {
 public:
  ZYLSmartTLSIdentity(impl::UniqueX509 certificate, platform::UniqueEvpPkey privateKey);
  // Shares objects another owner keeps (a device identity's pair): takes
  // its own reference on each. Null stays null.
  static ZYLSmartTLSIdentity retaining(X509* certificate, EVP_PKEY* privateKey);

  const X509* certificate() const { return certificate_.get(); }
  // Presents this identity on `connection`: the certificate alone, no
  // chain, with its private key. False when either is missing or they do
  // not match.
  bool presentOn(SSL* connection) const;

 private:
  impl::UniqueX509 certificate_;
  platform::UniqueEvpPkey privateKey_;
};

}  // namespace zyl::smart
