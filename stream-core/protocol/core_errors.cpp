/*
 * Maps each error kind to a fixed code word for what(). The words are string literals, so the
 * returned pointer stays valid after the error object is gone and nothing is allocated in these
 * noexcept functions.
 */
#include "stream-core/protocol/core_errors.hpp"

namespace zyl::core {

const char* ZYLControlError::what() const noexcept {
  // The switch has no default, which lets a compiler warn when a new kind lacks its word. The
  // return after it serves only a value outside the enumerators.
  switch (kind_) {
    case Case::busy: return "busy";
    case Case::rejected: return "rejected";
    case Case::invalidRequest: return "invalid_request";
    case Case::invalidResponse: return "invalid_response";
    case Case::responseTooLarge: return "response_too_large";
    case Case::unauthorized: return "unauthorized";
    case Case::pairingRequired: return "pairing_required";
  }
  return "control_error";
}

const char* ZYLSecurityError::what() const noexcept {
  switch (kind_) {
    case Case::keychain: return "keychain";
    case Case::identityGeneration: return "identity_generation";
    case Case::invalidCertificate: return "invalid_certificate";
    case Case::invalidFingerprint: return "invalid_fingerprint";
    case Case::staleAuthorization: return "stale_authorization";
  }
  return "security_error";
}

const char* ZYLSecureTransportError::what() const noexcept {
  switch (kind_) {
    case Case::network: return "network";
    case Case::invalidPort: return "invalid_port";
    case Case::invalidPeerCertificate: return "invalid_peer_certificate";
    case Case::peerRejected: return "peer_rejected";
    case Case::timeout: return "timeout";
    case Case::disconnected: return "disconnected";
  }
  return "transport_error";
}

}  // namespace zyl::core
