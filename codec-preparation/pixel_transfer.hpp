#pragma once
// Converts and scales pictures on the CPU with libswscale, from any
// PixelBuffer format and size to any other: 'BGRA' to '420v' for an encoder,
// 'BGRA' to a larger 'BGRA' for the upscaler. YUV formats use BT.709, or
// BT.2020 when either picture is marked HDR; ranges follow the formats.
// Keeps its scaler between calls. One thread at a time.
#include <memory>

#include "platform/pixel_buffer.hpp"

namespace zyl::codec {

class SwsConverter;

class PixelTransfer {
 public:
  enum class Filter { bilinear, bicubic, lanczos };

  explicit PixelTransfer(Filter filter = Filter::bilinear);
  ~PixelTransfer();
  PixelTransfer(const PixelTransfer&) = delete;
  PixelTransfer& operator=(const PixelTransfer&) = delete;

  // Writes `source` into `target`'s planes. False when either is empty, a
  // format is unknown or libswscale fails.
  bool transfer(const platform::PixelBuffer& source, const platform::PixelBuffer& target);

 private:
  std::unique_ptr<SwsConverter> converter_;
};

}  // namespace zyl::codec
