#pragma once
// Owns one session of the system's low-latency super-resolution scaler for
// one input size and scale factor, with a pool of destination pictures.
// The session starts in the constructor and ends with the object.
//
// Threads: one thread at a time calls process(); completions run on the
// scaler's threads.
#include <functional>
#include <memory>
#include <variant>

#include "platform/domain_error.hpp"
#include "platform/media_time.hpp"
#include "platform/pixel_buffer.hpp"
#include "platform/super_resolution_scaler.hpp"

namespace zyl::host {

inline constexpr const char* kSuperResolutionProcessorDomain = "ZYLVideoToolboxSuperResolution";

class VideoToolboxSuperResolutionProcessor {
 public:
  // The scaled destination picture, or why there is none.
  using Completion = std::function<void(std::variant<platform::PixelBuffer, platform::DomainError>)>;

  // Throws platform::DomainFailure: a factor not within 0.001 of an offered
  // one, no offered pixel format, no destination pool, or the session's own
  // failure to start.
  VideoToolboxSuperResolutionProcessor(int width, int height, float scaleFactor,
                                       std::shared_ptr<platform::SuperResolutionScaler> scaler =
                                           platform::systemSuperResolutionScaler());
  VideoToolboxSuperResolutionProcessor(const VideoToolboxSuperResolutionProcessor&) = delete;
  VideoToolboxSuperResolutionProcessor& operator=(const VideoToolboxSuperResolutionProcessor&) = delete;

  // A new source picture of the input size and the chosen format.
  platform::PixelBuffer makeSourceBuffer() const;
  // Submits one source picture. False when it was not accepted (a source
  // that does not match goes to the completion with its error first).
  bool process(const platform::PixelBuffer& source, platform::MediaTime presentationTime, Completion completion);

  int inputWidth() const { return inputWidth_; }
  int inputHeight() const { return inputHeight_; }
  int outputWidth() const { return outputWidth_; }
  int outputHeight() const { return outputHeight_; }
  float scaleFactor() const { return scaleFactor_; }
  platform::FourCC pixelFormat() const { return pixelFormat_; }

  // True when an offered factor lies within 0.001 of `factor`.
  static bool offers(const std::vector<float>& factors, float factor);
  static platform::DomainFailure error(std::string text);

 private:
  const int inputWidth_;
  const int inputHeight_;
  const float scaleFactor_;
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  platform::FourCC pixelFormat_ = 0;
  std::unique_ptr<platform::PixelBufferPool> outputPool_;
  std::unique_ptr<platform::SuperResolutionScaler::Session> session_;
};

}  // namespace zyl::host
