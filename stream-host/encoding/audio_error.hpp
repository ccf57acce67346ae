#pragma once
// Failures of the host's audio encoding, in the domain "ZYLAudio" with the
// user-facing text as description.
#include <string_view>

#include "platform/domain_error.hpp"

namespace zyl::host {

inline constexpr std::string_view kAudioErrorDomain = "ZYLAudio";

enum class AudioErrorCode : int {
  invalidFrame = -1,        // "Ukuran frame PCM Opus tidak valid"
  invalidLayout = -2,       // "Layout audio harus stereo, 5.1, atau 7.1" (no text with a PCM output)
  surroundUnavailable = -3, // "libopus multistream tidak tersedia untuk audio surround"
  encoderInactive = -4,     // "Encoder Opus tidak aktif"
};

// The error of a fixed code with its text.
platform::DomainFailure audioFailure(AudioErrorCode code);
// The same code without a description.
platform::DomainFailure audioFailureWithoutText(AudioErrorCode code);

}  // namespace zyl::host
