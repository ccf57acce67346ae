#include "stream-host/profile/protocol_error.hpp"

namespace zyl::host {

std::string ZYLProtocolError::description() const {
  switch (kind_) {
    case Case::socket: return text_;
    case Case::invalidCapability: return "Capability ZYL Protocol v2 tidak valid";
    case Case::authenticationFailed: return "Kode TV tidak cocok";
    case Case::disconnected: return "Receiver terputus";
  }
  return {};
}

const char* ZYLProtocolError::what() const noexcept {
  switch (kind_) {
    case Case::socket: return "socket";
    case Case::invalidCapability: return "invalid_capability";
    case Case::authenticationFailed: return "authentication_failed";
    case Case::disconnected: return "disconnected";
  }
  return "protocol_error";
}

}  // namespace zyl::host
