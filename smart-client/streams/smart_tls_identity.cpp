/*
 * Keeps a certificate and private key together and puts both on an OpenSSL connection.
 */
#include "smart-client/streams/smart_tls_identity.hpp"

#include <utility>

namespace zyl::smart {

ZYLSmartTLSIdentity::ZYLSmartTLSIdentity(impl::UniqueX509 certificate, platform::UniqueEvpPkey privateKey)
    : certificate_(std::move(certificate)), privateKey_(std::move(privateKey)) {}

ZYLSmartTLSIdentity ZYLSmartTLSIdentity::retaining(X509* certificate, EVP_PKEY* privateKey) {
  // The owners built below each release one reference when they end, so one is added first;
  // without it the other keeper's objects could be freed while still in use.
  if (certificate) X509_up_ref(certificate);
  if (privateKey) EVP_PKEY_up_ref(privateKey);
  return ZYLSmartTLSIdentity(impl::UniqueX509(certificate), platform::UniqueEvpPkey(privateKey));
}

bool ZYLSmartTLSIdentity::presentOn(SSL* connection) const {
  return connection && certificate_ && privateKey_ && SSL_use_certificate(connection, certificate_.get()) == 1 &&
         SSL_use_PrivateKey(connection, privateKey_.get()) == 1 && SSL_check_private_key(connection) == 1;
}

}  // namespace zyl::smart
