#include "stream-host/encoding/audio_error.hpp"

#include <string>

namespace zyl::host {
namespace {

std::string_view text(AudioErrorCode code) {
  switch (code) {
    case AudioErrorCode::invalidFrame: return "Ukuran frame PCM Opus tidak valid";
    case AudioErrorCode::invalidLayout: return "Layout audio harus stereo, 5.1, atau 7.1";
    case AudioErrorCode::surroundUnavailable: return "libopus multistream tidak tersedia untuk audio surround";
    case AudioErrorCode::encoderInactive: return "Encoder Opus tidak aktif";
  }
  return {};
}

}  // namespace

platform::DomainFailure audioFailure(AudioErrorCode code) {
  return platform::DomainFailure({std::string(kAudioErrorDomain), static_cast<int>(code), std::string(text(code))});
}

platform::DomainFailure audioFailureWithoutText(AudioErrorCode code) {
  return platform::DomainFailure({std::string(kAudioErrorDomain), static_cast<int>(code), {}});
}

}  // namespace zyl::host
