/*
 * Turns an error's case into two texts: `description` for the user and `what` for a fixed code
 * word.
 */
#include "stream-host/secure-control/secure_control_error.hpp"

#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {

std::string ZYLSecureControlError::description() const {
  switch (kind_) {
    case Case::unavailable: return text_;
    case Case::identityChanged: return "Identitas perangkat berubah; akses ditolak";
    case Case::accessRevoked: return Tr("device_trust_revoked");
    case Case::pairingRejected: return "Kode pairing tidak sesuai";
    case Case::invalidResponse: return "Respons secure control tidak valid";
    case Case::timeout: return "Secure control timeout";
  }
  // Reached just for a value outside the enumeration; without a default label, compilers can warn
  // when a new case is left out.
  return {};
}

// Returns string literals, so it allocates nothing, cannot throw, and the pointer outlives the
// error. The text given to `unavailable` appears in `description` alone.
const char* ZYLSecureControlError::what() const noexcept {
  switch (kind_) {
    case Case::unavailable: return "unavailable";
    case Case::identityChanged: return "identity_changed";
    case Case::accessRevoked: return "access_revoked";
    case Case::pairingRejected: return "pairing_rejected";
    case Case::invalidResponse: return "invalid_response";
    case Case::timeout: return "timeout";
  }
  return "secure_control_error";
}

}  // namespace zyl::host
