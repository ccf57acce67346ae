#include "stream-host/secure-control/tls_parameters.hpp"

#include <openssl/ssl.h>

#include "stream-core/security/secure_tls.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"

namespace zyl::host {
namespace {

ZYLSecureControlError identityRefused() { return ZYLSecureControlError::unavailable("Identitas TLS Host tidak tersedia"); }

// Runs inside every handshake; any failure refuses the peer.
int verifyPeer(X509_STORE_CTX* trust, void* argument) {
  const auto* parameters = static_cast<const ZYLTLSParameters*>(argument);
  const bool accepted = validateSelfSignedTrust(trust, parameters->expectedFingerprint());
  if (!accepted) X509_STORE_CTX_set_error(trust, X509_V_ERR_APPLICATION_VERIFICATION);
  return accepted ? 1 : 0;
}

asio::ssl::context newContext() {
  try {
    return asio::ssl::context(asio::ssl::context::tls);
  } catch (const std::exception&) {
    throw identityRefused();
  }
}

}  // namespace

std::shared_ptr<ZYLTLSParameters> ZYLTLSParameters::make(const ZYLDeviceIdentity& identity,
                                                         std::optional<std::string> expectedFingerprint) {
  return std::make_shared<ZYLTLSParameters>(Passkey{}, identity, std::move(expectedFingerprint));
}

ZYLTLSParameters::ZYLTLSParameters(Passkey, const ZYLDeviceIdentity& identity,
                                   std::optional<std::string> expectedFingerprint)
    : context_(newContext()), expectedFingerprint_(std::move(expectedFingerprint)) {
  SSL_CTX* handle = context_.native_handle();
  const auto& own = identity.identity();
  if (!handle || !own.certificate || !own.privateKey || SSL_CTX_use_certificate(handle, own.certificate.get()) != 1 ||
      SSL_CTX_use_PrivateKey(handle, own.privateKey.get()) != 1 || SSL_CTX_check_private_key(handle) != 1)
    throw identityRefused();
  if (SSL_CTX_set_min_proto_version(handle, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(handle, TLS1_3_VERSION) != 1 ||
      SSL_CTX_set_cipher_list(handle, core::ZYLSecureTLS::kTls12Suites) != 1)
    throw identityRefused();
  // A resumed session would skip the certificate check.
  SSL_CTX_set_num_tickets(handle, 0);
  SSL_CTX_set_session_cache_mode(handle, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_options(handle, SSL_OP_NO_TICKET);
  SSL_CTX_set_verify(handle, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  SSL_CTX_set_cert_verify_callback(handle, verifyPeer, this);
}

bool validateSelfSignedTrust(X509_STORE_CTX* trust, const std::optional<std::string>& expected) {
  try {
    const X509* leaf = trust ? X509_STORE_CTX_get0_cert(trust) : nullptr;
    if (!leaf) return false;
    const EVP_PKEY* key = X509_get0_pubkey(leaf);
    if (!key) return false;
    if (!core::ZYLSecureTLS::certificateIsCurrentlyValid(trust)) return false;
    const auto fingerprint = ZYLDeviceIdentity::hash(key);
    return !expected || fingerprint == *expected;
  } catch (...) {
    return false;
  }
}

}  // namespace zyl::host
