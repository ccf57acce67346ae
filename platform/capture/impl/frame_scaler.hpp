#pragma once
// Puts a captured BGRA picture into a stream picture of the configured size
// and format: fitted with black bars, stretched, or 1:1 at the top left,
// converted (BT.709) to the target's format. Scaling is libyuv's bilinear
// filter, conversion our own straight into the target's place, and only the
// bars are painted black; a 4:2:0 target whose picture lands on an odd
// pixel goes through a full-size BGRA canvas instead, so its chroma pairs
// mix picture and bar as they lie. 10-bit targets go through libswscale,
// whose scalers are kept between calls. One thread at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/capture/screen_source.hpp"

struct SwsContext;

namespace zyl::platform::x11 {

// Where a source of w × h lands in a target of W × H.
struct Placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const Placement&, const Placement&) = default;
};
Placement placeSource(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight, bool scalesToFit,
                      bool preservesAspectRatio);

class FrameScaler {
 public:
  FrameScaler() = default;
  FrameScaler(const FrameScaler&) = delete;
  FrameScaler& operator=(const FrameScaler&) = delete;

  // False when the target's format is not one the scaler writes.
  bool draw(const std::uint8_t* bgra, int width, int height, std::size_t stride, const CaptureConfiguration& layout,
            const PixelBuffer& target);

 private:
  bool drawThroughSwscale(const std::uint8_t* bgra, int width, int height, std::size_t stride,
                          const CaptureConfiguration& layout, const PixelBuffer& target);

  // One libswscale context, made again only when what it converts changes.
  class Pass {
   public:
    Pass() = default;
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    // Null when libswscale refuses the conversion.
    SwsContext* get(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight, int targetFormat,
                    bool fullRange);

   private:
    SwsContext* context_ = nullptr;
    int key_[6] = {0, 0, 0, 0, -1, 0};
  };

  Pass direct_;
  Pass scale_;
  Pass convert_;
  std::vector<std::uint8_t> canvas_;
  std::vector<std::uint8_t> scaled_;
};

}  // namespace zyl::platform::x11
