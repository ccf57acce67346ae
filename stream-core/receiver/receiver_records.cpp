/*
 * Converts the receiver's small enums and its error to and from raw values and text; the texts are
 * literals, so returned views and pointers stay valid.
 */
#include "stream-core/receiver/receiver_records.hpp"

namespace zyl::core {

std::optional<FramePacing> framePacingFromRawValue(std::string_view rawValue) {
  // Searches through rawValue(), which keeps the texts in one place. The core:: prefix is needed
  // because the parameter hides the function's name.
  for (FramePacing pacing : {FramePacing::lowestLatency, FramePacing::balanced, FramePacing::capped,
                             FramePacing::smoothest})
    if (core::rawValue(pacing) == rawValue) return pacing;
  return std::nullopt;
}

std::string_view rawValue(FramePacing pacing) {
  switch (pacing) {
    case FramePacing::lowestLatency: return "lowestLatency";
    case FramePacing::balanced: return "balanced";
    case FramePacing::capped: return "capped";
    case FramePacing::smoothest: return "smoothest";
  }
  return {};
}

std::optional<ZYLRemoteTouchPhase> remoteTouchPhase(std::uint8_t rawValue) {
  // Checked before the cast, so that no value outside the enum gets through: 2 gives moved, 3
  // gives nothing.
  if (rawValue > 2) return std::nullopt;
  return static_cast<ZYLRemoteTouchPhase>(rawValue);
}

const char* ZYLStreamReceiverError::what() const noexcept {
  switch (kind_) {
    case Case::decoderUnavailable: return "decoderUnavailable";
    case Case::unsupportedFormat: return "unsupportedFormat";
    case Case::invalidSecurityHeader: return "invalidSecurityHeader";
    case Case::socketUnavailable: return "socketUnavailable";
    case Case::audioUnavailable: return "audioUnavailable";
    case Case::streamStopped: return "streamStopped";
    case Case::hostRefused: return "hostRefused";
  }
  return "unknown";
}

std::string ZYLStreamReceiverError::description() const {
  // These two kinds carry a status worth showing; for the others it is 0.
  if (kind_ == Case::decoderUnavailable || kind_ == Case::hostRefused) {
    return std::string(what()) + "(" + std::to_string(status_) + ")";
  }
  return what();
}

}  // namespace zyl::core
