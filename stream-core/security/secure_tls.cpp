#include "stream-core/security/secure_tls.hpp"

#include <openssl/x509.h>

#include "stream-core/security/trust_store.hpp"

namespace zyl::core::ZYLSecureTLS {
namespace {

constexpr const char* kTrustPeer = "tls";

bool policyAccepts(const Parameters::VerifyState& state, const std::string& fingerprint) {
  const auto& policy = state.policy;
  switch (policy.kind) {
    case ZYLPeerTrustPolicy::Case::authorized:
      if (!state.trustStore) return false;
      state.trustStore->verify(kTrustPeer, fingerprint, policy.deviceID);
      return true;
    case ZYLPeerTrustPolicy::Case::pairing: {
      if (policy.deviceID.empty()) return true;
      if (!state.trustStore) return false;
      const auto change = state.trustStore->inspect(kTrustPeer, fingerprint, policy.deviceID);
      return change.previous.empty() || change.previous == fingerprint;
    }
    case ZYLPeerTrustPolicy::Case::local:
      if (!policy.check) return false;
      policy.check(fingerprint);
      return true;
  }
  return false;
}

// Runs inside every handshake for the certificate the other end presented.
// Nothing escapes: any failure refuses the peer, and every refusal looks the
// same to the peer.
int verifyPeer(X509_STORE_CTX* handshake, void* argument) {
  bool accepted = false;
  try {
    const auto& state = *static_cast<const Parameters::VerifyState*>(argument);
    const X509* leaf = X509_STORE_CTX_get0_cert(handshake);
    if (certificateIsCurrentlyValid(handshake) && leaf)
      accepted = policyAccepts(state, ZYLDeviceIdentity::fingerprint(leaf));
  } catch (...) {
    accepted = false;
  }
  if (!accepted) X509_STORE_CTX_set_error(handshake, X509_V_ERR_APPLICATION_VERIFICATION);
  return accepted ? 1 : 0;
}

asio::ssl::context newContext(bool server) {
  try {
    return asio::ssl::context(server ? asio::ssl::context::tls_server : asio::ssl::context::tls_client);
  } catch (const std::exception&) {
    throw ZYLSecurityError::identityGeneration();
  }
}

}  // namespace

std::shared_ptr<Parameters> parameters(const ZYLDeviceIdentity& identity, std::shared_ptr<ZYLTrustStore> trustStore,
                                       ZYLPeerTrustPolicy policy, bool server) {
  auto context = newContext(server);
  SSL_CTX* handle = context.native_handle();
  const auto& tlsIdentity = identity.identity();
  if (!handle || !tlsIdentity.certificate || !tlsIdentity.privateKey ||
      SSL_CTX_use_certificate(handle, tlsIdentity.certificate.get()) != 1 ||
      SSL_CTX_use_PrivateKey(handle, tlsIdentity.privateKey.get()) != 1 || SSL_CTX_check_private_key(handle) != 1)
    throw ZYLSecurityError::identityGeneration();
  if (SSL_CTX_set_min_proto_version(handle, TLS1_2_VERSION) != 1 || SSL_CTX_set_max_proto_version(handle, 0) != 1)
    throw ZYLSecurityError::identityGeneration();
  // TLS 1.2 keeps to forward-secret AEAD suites for the devices' P-256 keys;
  // the old CBC and SHA-1 suites stay out. TLS 1.3's own suites are all AEAD.
  if (SSL_CTX_set_cipher_list(handle, kTls12Suites) != 1) throw ZYLSecurityError::identityGeneration();
  // Sessions are never resumed (every connection is judged afresh), so the
  // server sends no tickets: unread tickets would make a client's close reset
  // the connection instead of ending it cleanly.
  if (server) SSL_CTX_set_num_tickets(handle, 0);
  SSL_CTX_set_session_cache_mode(handle, SSL_SESS_CACHE_OFF);
  // The peer check alone judges the peer; the server also demands that the
  // client present a certificate.
  SSL_CTX_set_verify(handle, server ? SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT : SSL_VERIFY_PEER, nullptr);
  auto verify = std::make_unique<Parameters::VerifyState>(Parameters::VerifyState{std::move(policy), std::move(trustStore)});
  SSL_CTX_set_cert_verify_callback(handle, verifyPeer, verify.get());
  return std::make_shared<Parameters>(std::move(context), std::move(verify));
}

std::string peerFingerprint(const SSL* connection) {
  const X509* leaf = connection ? SSL_get0_peer_certificate(connection) : nullptr;
  if (!leaf) throw ZYLSecureTransportError::invalidPeerCertificate();
  return ZYLDeviceIdentity::fingerprint(leaf);
}

bool certificateIsCurrentlyValid(X509_STORE_CTX* handshake) {
  if (!handshake) return false;
  X509* leaf = X509_STORE_CTX_get0_cert(handshake);
  if (!leaf) return false;
  impl::UniqueX509Store anchors(X509_STORE_new());
  impl::UniqueX509StoreCtx evaluation(X509_STORE_CTX_new());
  if (!anchors || !evaluation || X509_STORE_add_cert(anchors.get(), leaf) != 1) return false;
  X509_STORE_set_flags(anchors.get(), X509_V_FLAG_PARTIAL_CHAIN);
  if (X509_STORE_CTX_init(evaluation.get(), anchors.get(), leaf, X509_STORE_CTX_get0_untrusted(handshake)) != 1)
    return false;
  return X509_verify_cert(evaluation.get()) == 1;
}

}  // namespace zyl::core::ZYLSecureTLS
