#pragma once
// The CPU stand-in for the platform's image pipeline before encoding: crops
// a captured picture, turns it upright by its EXIF orientation, scales it to
// fit the stream size with its aspect kept and centres it over black, into
// a BGRA buffer. Pictures of other formats are first made BGRA (libswscale);
// the fitting scale is libyuv's. Keeps its scratch memory and converter
// between frames; one thread at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/pixel_buffer.hpp"
#include "stream-core/device-media/video_sample.hpp"

struct SwsContext;

namespace zyl::core {

// Whole pixels of a picture.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The crop: `sourceRect` intersected with the picture (the picture when no
// rectangle is given), widened to whole pixels. None when the intersection
// is empty or the rectangle is not a number. `whole` tells whether the crop
// is exactly the picture.
struct FrameCrop {
  PixelRect pixels;
  bool whole = false;
};
std::optional<FrameCrop> frameCrop(int width, int height, const std::optional<ZYLImageRect>& sourceRect);

// Where a picture of `width` × `height` lands in a `targetWidth` ×
// `targetHeight` frame: scaled by min(target height / height, target width
// / width) and centred, edges rounded to whole pixels.
PixelRect fittedPlacement(int width, int height, int targetWidth, int targetHeight);

class FrameFitter {
 public:
  FrameFitter();
  ~FrameFitter();
  FrameFitter(const FrameFitter&) = delete;
  FrameFitter& operator=(const FrameFitter&) = delete;

  // Renders `crop` of `image`, oriented (1…8) and fitted, into `target`
  // (BGRA). False, with the target's contents unspecified, for an
  // orientation outside 1…8, a source format it cannot read or a scaler
  // that refuses.
  bool render(const platform::PixelBuffer& image, const PixelRect& crop, ZYLImageOrientation orientation,
              const platform::PixelBuffer& target);

 private:
  struct FreeScaler {
    void operator()(SwsContext* context) const;
  };
  // The whole image as BGRA: its own plane when it already is.
  bool asBGRA(const platform::PixelBuffer& image, const std::uint8_t*& pixels, std::size_t& stride);

  std::vector<std::uint8_t> converted_;
  std::vector<std::uint8_t> oriented_;
  std::unique_ptr<SwsContext, FreeScaler> converter_;
};

}  // namespace zyl::core
