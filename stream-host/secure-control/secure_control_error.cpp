#include "stream-host/secure-control/secure_control_error.hpp"

namespace zyl::host {

std::string ZYLSecureControlError::description() const {
  switch (kind_) {
    case Case::unavailable: return text_;
    case Case::identityChanged: return "Identitas perangkat berubah; akses ditolak";
    case Case::accessRevoked: return "device_trust_revoked";
  }
  return {};
}

const char* ZYLSecureControlError::what() const noexcept {
  switch (kind_) {
    case Case::unavailable: return "unavailable";
    case Case::identityChanged: return "identity_changed";
    case Case::accessRevoked: return "access_revoked";
  }
  return "secure_control_error";
}

}  // namespace zyl::host
