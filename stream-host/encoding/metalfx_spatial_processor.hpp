#pragma once
// Upscales captured frames to the stream's size before they are encoded,
// in the capture's 8-bit 4:2:0 format ('420v' or '420f'), so that neither
// side converts to or from BGRA: the capture converts once at the source's
// size, and the encoder takes the output as it is. The planes are scaled
// apart on two threads (Nv12Scaler), standing in for the GPU's spatial
// scaler. The processor owns a ring of output slots, each with its own
// preallocated output picture, so that several frames can be in the scaler
// and in the encoder at once; a frame that finds no free slot is refused
// and the caller drops it.
//
// process() is called from one capturing queue at a time. Output and failure
// callbacks run on the worker thread; a release closure may be called from
// any thread, at most once counts, and does nothing once the processor is
// gone. Destruction ends frames not yet scaled through their failure
// callbacks, on the destroying thread, and may happen inside an output
// callback.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/domain_error.hpp"
#include "platform/media_time.hpp"
#include "platform/pixel_buffer.hpp"

namespace zyl::host {

inline constexpr const char* kMetalFXErrorDomain = "ZYLMetalFX";

class MetalFXSpatialProcessor {
 public:
  using Release = std::function<void()>;
  // The slot's picture, the frame's presentation time, and the closure that
  // gives the slot back.
  using Output = std::function<void(platform::PixelBuffer, platform::MediaTime, Release)>;
  // A pass that did not complete: its slot is free again and nothing is
  // delivered, but the frame counts as finished.
  using Failure = std::function<void(platform::MediaTime)>;

  // max(2, slotCount) slots of `format`. Throws platform::DomainFailure:
  // the upscale error unless the output is larger than the input in both
  // dimensions, the support error when the format is not 8-bit 4:2:0 or
  // the scaler or the slots cannot be made.
  MetalFXSpatialProcessor(int inputWidth, int inputHeight, int outputWidth, int outputHeight, int slotCount,
                          platform::FourCC format = platform::kPixelFormat420v);
  ~MetalFXSpatialProcessor();
  MetalFXSpatialProcessor(const MetalFXSpatialProcessor&) = delete;
  MetalFXSpatialProcessor& operator=(const MetalFXSpatialProcessor&) = delete;

  // True when the frame was taken (output or failure follows). False, with
  // nothing called later, for a picture that is not of the processor's
  // format and input size or when every slot is held.
  bool process(const platform::PixelBuffer& picture, platform::MediaTime presentationTime, Output output,
               Failure failed = {});

  int inputWidth() const { return inputWidth_; }
  int inputHeight() const { return inputHeight_; }
  int outputWidth() const { return outputWidth_; }
  int outputHeight() const { return outputHeight_; }
  int slotCount() const;
  platform::FourCC format() const { return format_; }

  // The processor's error: domain "ZYLMetalFX", code 1, `text`.
  static platform::DomainFailure error(std::string text);

 private:
  struct Shared;
  const int inputWidth_;
  const int inputHeight_;
  const int outputWidth_;
  const int outputHeight_;
  const platform::FourCC format_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace zyl::host
