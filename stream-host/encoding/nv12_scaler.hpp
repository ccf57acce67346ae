#pragma once
// Scales 8-bit 4:2:0 pictures (a luma plane and an interleaved CbCr plane)
// from one fixed size to another with a bicubic filter, plane by plane: the
// luma on the calling thread while the scaler's own thread takes the two
// chroma planes apart, scales each and interleaves them again, so a frame
// costs about the luma's time. Sizes are fixed at construction; pictures of
// either 4:2:0 range pass through unchanged in range.
//
// One caller at a time; the chroma thread is the scaler's and ends with it.
#include <memory>

#include "platform/pixel_buffer.hpp"

namespace zyl::host {

class Nv12Scaler {
 public:
  // Throws std::runtime_error when the filter cannot take these sizes.
  Nv12Scaler(int inputWidth, int inputHeight, int outputWidth, int outputHeight);
  ~Nv12Scaler();
  Nv12Scaler(const Nv12Scaler&) = delete;
  Nv12Scaler& operator=(const Nv12Scaler&) = delete;

  // Writes `source` (4:2:0 of the input size) into `target` (4:2:0 of the
  // output size). False for other formats or sizes (nothing written) or
  // when the filter fails.
  bool scale(const platform::PixelBuffer& source, const platform::PixelBuffer& target);

 private:
  struct Planes;
  std::unique_ptr<Planes> planes_;
};

}  // namespace zyl::host
