/*
 * Gives each host error two texts: text() adds the status and property where the case has them,
 * while what() returns a fixed identifier for the kind alone.
 */
#include "stream-core/protocol/apple_host_error.hpp"

namespace zyl::core {

std::string ZYLAppleHostError::text() const {
  switch (kind_) {
    case Case::encoderUnavailable: return "encoderUnavailable(" + std::to_string(status_) + ")";
    case Case::encoderPropertyUnavailable:
      return "encoderPropertyUnavailable(\"" + property_ + "\", " + std::to_string(status_) + ")";
    case Case::receiverUnavailable: return "receiverUnavailable";
    case Case::invalidCapability: return "invalidCapability";
    case Case::invalidSessionControl: return "invalidSessionControl";
    case Case::mediaUnavailable: return "mediaUnavailable";
    case Case::streamStopped: return "streamStopped";
  }
  // Reached only by a value outside the enum. The switch has no default, so compilers can warn
  // when a new case is not handled.
  return "appleHostError";
}

const char* ZYLAppleHostError::what() const noexcept {
  // String literals need no allocation and outlive the error, which suits noexcept and a returned
  // pointer.
  switch (kind_) {
    case Case::encoderUnavailable: return "encoder_unavailable";
    case Case::encoderPropertyUnavailable: return "encoder_property_unavailable";
    case Case::receiverUnavailable: return "receiver_unavailable";
    case Case::invalidCapability: return "invalid_capability";
    case Case::invalidSessionControl: return "invalid_session_control";
    case Case::mediaUnavailable: return "media_unavailable";
    case Case::streamStopped: return "stream_stopped";
  }
  return "apple_host_error";
}

}  // namespace zyl::core
