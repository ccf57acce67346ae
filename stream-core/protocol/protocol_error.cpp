/*
 * Maps each kind of protocol error to a fixed code word; the switch has no default, and the final
 * return covers a value outside the enumerators.
 */
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {

const char* ZYLProtocolError::what() const noexcept {
  switch (kind_) {
    case Case::invalidCapability: return "invalid_capability";
    case Case::invalidGamepadOutput: return "invalid_gamepad_output";
    case Case::invalidHDRMetadata: return "invalid_hdr_metadata";
    case Case::invalidHello: return "invalid_hello";
    case Case::invalidMediaDatagram: return "invalid_media_datagram";
    case Case::invalidValue: return "invalid_value";
  }
  return "protocol_error";
}

}  // namespace zyl::core
