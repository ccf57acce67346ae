#pragma once
// The mutual-TLS configuration both ends of a secure connection use, and the
// peer check it carries. There is no certificate authority: a peer is
// accepted when its certificate, taken as its own only anchor, is currently
// valid and its key fingerprint satisfies the caller's policy.
#include <memory>
#include <string>

#include <asio/ssl/context.hpp>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/device_identity.hpp"

namespace zyl::core {

class ZYLTrustStore;

namespace ZYLSecureTLS {

// One TLS configuration: the context and the verify state it points at.
// Shared by every connection made from it; immutable once built.
class Parameters {
 public:
  struct VerifyState {
    ZYLPeerTrustPolicy policy;
    std::shared_ptr<ZYLTrustStore> trustStore;
  };

  Parameters(asio::ssl::context context, std::unique_ptr<VerifyState> verify)
      : context_(std::move(context)), verify_(std::move(verify)) {}
  asio::ssl::context& context() { return context_; }

 private:
  asio::ssl::context context_;
  std::unique_ptr<VerifyState> verify_;  // the context's verify callback points here
};

// The only TLS 1.2 suites either end offers or accepts: ECDHE-ECDSA with
// AES-GCM or ChaCha20-Poly1305 (TLS 1.3's suites are all AEAD already).
inline constexpr const char* kTls12Suites =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305";

// TLS 1.2 or later, no maximum, TLS 1.2 limited to the ECDHE-ECDSA suites
// with AES-GCM or ChaCha20-Poly1305; this device's certificate and key; the
// server requires a client certificate; every handshake runs the peer check
// with a copy of `policy`. Throws ZYLSecurityError::identityGeneration when
// the identity cannot be used for TLS. `trustStore` may be null for a local
// policy (the authorized and pairing policies then refuse every peer).
std::shared_ptr<Parameters> parameters(const ZYLDeviceIdentity& identity, std::shared_ptr<ZYLTrustStore> trustStore,
                                       ZYLPeerTrustPolicy policy, bool server);

// The fingerprint of the certificate the peer of a finished handshake
// presented. Throws ZYLSecureTransportError::invalidPeerCertificate when
// there is none, or ZYLSecurityError::invalidCertificate.
std::string peerFingerprint(const SSL* connection);

// True when the presented leaf (the handshake's certificate), with only
// itself as anchor, passes X.509 evaluation now: parsable, within its
// validity period. Never throws.
bool certificateIsCurrentlyValid(X509_STORE_CTX* handshake);

}  // namespace ZYLSecureTLS
}  // namespace zyl::core
