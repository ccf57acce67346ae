#pragma once
// The TLS configuration of every host connection, client or server: the
// host's own identity, a certificate required from the peer on both sides,
// TLS 1.2 or 1.3 only, and a certificate check in which the peer's
// self-signed leaf is its only anchor and its key fingerprint must equal the
// pin when there is one. Sessions are never resumed, so every handshake runs
// the check afresh.
//
// Immutable once built and shared by every connection made from it; the
// check may run on any connection's thread.
#include <memory>
#include <optional>
#include <string>

#include <asio/ssl/context.hpp>
#include <openssl/x509_vfy.h>

#include "stream-host/secure-control/device_identity.hpp"

namespace zyl::host {

class ZYLTLSParameters {
  struct Passkey {};

 public:
  // The parameters for `identity` and a pin (lower-case hex) or none. Throws
  // unavailable("Identitas TLS Host tidak tersedia") when TLS cannot take
  // the identity.
  static std::shared_ptr<ZYLTLSParameters> make(const ZYLDeviceIdentity& identity,
                                                std::optional<std::string> expectedFingerprint);

  ZYLTLSParameters(Passkey, const ZYLDeviceIdentity& identity, std::optional<std::string> expectedFingerprint);
  ZYLTLSParameters(const ZYLTLSParameters&) = delete;
  ZYLTLSParameters& operator=(const ZYLTLSParameters&) = delete;

  asio::ssl::context& context() { return context_; }
  const std::optional<std::string>& expectedFingerprint() const { return expectedFingerprint_; }

 private:
  asio::ssl::context context_;
  std::optional<std::string> expectedFingerprint_;  // the context's verify callback reads it
};

// The certificate check of a handshake: the presented leaf, with itself as
// the only anchor, passes basic X.509 evaluation (validity dates included,
// no host name), and its key's fingerprint equals `expected` when given.
// Never throws.
bool validateSelfSignedTrust(X509_STORE_CTX* trust, const std::optional<std::string>& expected);

}  // namespace zyl::host
