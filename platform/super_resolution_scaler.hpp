#pragma once
// The system's low-latency super-resolution scaler, as far as this platform
// has one: which scale factors and pixel formats it offers for an input
// size, and sessions that scale one source picture into one destination.
// Linux has no such scaler: systemSuperResolutionScaler() offers no factors
// and starts no session. Tests script their own.
//
// Threads: the queries may be called from any thread; a session is used by
// one thread at a time, and its completions run on any thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/domain_error.hpp"
#include "platform/media_time.hpp"
#include "platform/pixel_buffer.hpp"

namespace zyl::platform {

class SuperResolutionScaler {
 public:
  // Called once per accepted frame: no error when the destination holds the
  // scaled picture.
  using Completion = std::function<void(std::optional<DomainError>)>;

  class Session {
   public:
    virtual ~Session() = default;
    // False, with the completion never called, when the frame is refused.
    virtual bool process(const PixelBuffer& source, const PixelBuffer& destination, MediaTime presentationTime,
                         Completion completion) = 0;
  };

  virtual ~SuperResolutionScaler() = default;
  // What does the scaling, as reports name it.
  virtual std::string name() const = 0;
  // The factors offered for this input size; none when there is no scaler.
  virtual std::vector<float> supportedScaleFactors(int width, int height) const = 0;
  // The source and destination formats offered for this configuration.
  virtual std::vector<FourCC> supportedPixelFormats(int width, int height, float scaleFactor) const = 0;
  // Throws DomainFailure when the session cannot start; it ends when destroyed.
  virtual std::unique_ptr<Session> startSession(int width, int height, float scaleFactor, FourCC format) = 0;
};

std::shared_ptr<SuperResolutionScaler> systemSuperResolutionScaler();

}  // namespace zyl::platform
