#pragma once
// One captured frame as the phone host's video encoder takes it: an image
// (absent for a sample that carries none) with its presentation time and
// duration, and the image orientations and crop rectangles that go with it.
#include <cstdint>
#include <optional>

#include "platform/media_time.hpp"
#include "platform/pixel_buffer.hpp"

namespace zyl::core {

struct ZYLVideoSample {
  std::optional<platform::PixelBuffer> image;
  platform::MediaTime presentation;
  platform::MediaTime duration;
};

// The EXIF orientations: how the stored image is turned to be seen upright.
// 1 up, 2 mirrored, 3 turned half way, 4 mirrored upside down, 5 mirrored
// and turned left, 6 turned right, 7 mirrored and turned right, 8 turned left.
using ZYLImageOrientation = std::uint32_t;
inline constexpr ZYLImageOrientation kImageOrientationUp = 1;

// A rectangle in image pixels, origin at the top-left corner.
struct ZYLImageRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

}  // namespace zyl::core
