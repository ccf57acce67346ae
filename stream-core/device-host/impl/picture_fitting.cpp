/*
 * Turns one decoded frame into a full-size NV12 frame. The constructor reduces the transform to a
 * quarter-turn matrix, fitInside chooses an even rectangle, fit scales the picture to it, and
 * placed copies the result onto black. An upright picture needs one conversion straight to NV12; a
 * turned or mirrored one goes through planar 4:4:4, where chroma can be moved sample by sample
 * just like luma. The scaling contexts and plane storage are reused from call to call, so two fit
 * calls on one fitter must not overlap.
 */
#include "stream-core/device-host/impl/picture_fitting.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace zyl::core::media_file {
namespace {

// Zero counts as positive, so an all-zero transform ends up as the identity in the constructor.
int sign(double value) { return value < 0 ? -1 : 1; }

// Clears the lowest bit but lets 1 stay 1, so a one-pixel side does not vanish: 405 gives 404, 1
// gives 1.
int evenDown(int value) { return std::max(value & ~1, std::min(value, 1)); }

// The three planes of a YUV 4:4:4 picture stored back to back.
struct Planes444 {
  std::uint8_t* data[4] = {};
  int strides[4] = {};
};

// The planes point into `storage` and hold only until it is resized again, which is why input and
// output of the turn need a vector each.
Planes444 planes444(std::vector<std::uint8_t>& storage, int width, int height) {
  const auto plane = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  storage.resize(plane * 3);
  Planes444 planes;
  for (int index = 0; index < 3; ++index) {
    planes.data[index] = storage.data() + plane * static_cast<std::size_t>(index);
    planes.strides[index] = width;
  }
  return planes;
}

}  // namespace

FittedRect fitInside(int pictureWidth, int pictureHeight, int width, int height) {
  // Also keeps the divisions below from a zero side; fit answers the all-zero rectangle with an
  // empty buffer.
  if (pictureWidth <= 0 || pictureHeight <= 0) return {};
  // The smaller ratio wins, so neither side overflows. A 1080 × 1920 picture in 1280 × 720 has
  // ratios 1.185 and 0.375; 0.375 gives 405 × 720, evened to 404 × 720 at x = 438, y = 0.
  const double scale = std::min(static_cast<double>(width) / pictureWidth, static_cast<double>(height) / pictureHeight);
  const int fittedWidth = evenDown(std::clamp(static_cast<int>(std::lround(scale * pictureWidth)), 1, width));
  const int fittedHeight = evenDown(std::clamp(static_cast<int>(std::lround(scale * pictureHeight)), 1, height));
  return {((width - fittedWidth) / 2) & ~1, ((height - fittedHeight) / 2) & ~1, fittedWidth, fittedHeight};
}

PictureFitter::PictureFitter(const ZYLVideoTransform& transform, int width, int height)
    : width_(width), height_(height) {
  // The heavier diagonal decides between upright and sideways, a tie going to upright. (0, 1, -1,
  // 0) weighs 0 against 2, so a and d become 0 and b and c keep their signs.
  if (std::abs(transform.a) + std::abs(transform.d) >= std::abs(transform.b) + std::abs(transform.c)) {
    a_ = sign(transform.a), b_ = 0, c_ = 0, d_ = sign(transform.d);
  } else {
    a_ = 0, b_ = sign(transform.b), c_ = sign(transform.c), d_ = 0;
  }
}

PictureFitter::~PictureFitter() {
  sws_freeContext(scale_);
  sws_freeContext(place_);
}

platform::PixelBuffer PictureFitter::fit(const AVFrame& source) {
  // The constructor makes a_ zero only for sideways turns, where the shown width is the stored
  // height.
  const bool swaps = a_ == 0;
  const int shownWidth = swaps ? source.height : source.width;
  const int shownHeight = swaps ? source.width : source.height;
  const FittedRect rect = fitInside(shownWidth, shownHeight, width_, height_);
  if (rect.width <= 0 || rect.height <= 0) return {};

  // The library may write past a row's end, so the picture is made apart and copied in.
  auto picture = platform::PixelBuffer::create(platform::kPixelFormat420v, rect.width, rect.height);
  std::uint8_t* target[4] = {picture.plane(0), picture.plane(1)};
  const int targetStrides[4] = {static_cast<int>(picture.stride(0)), static_cast<int>(picture.stride(1))};
  const auto sourceFormat = static_cast<AVPixelFormat>(source.format);

  // Only the identity may take the short way: a half turn has both entries at -1 and a mirrored
  // picture one of them.
  if (a_ == 1 && d_ == 1) {
    // The call may free the context passed in and return another, so its result must replace the
    // member, even when null; the destructor would otherwise free a stale pointer. It also lets
    // the source's size or format change between frames.
    scale_ = sws_getCachedContext(scale_, source.width, source.height, sourceFormat, rect.width, rect.height,
                                  AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scale_ == nullptr) return {};
    sws_scale(scale_, source.data, source.linesize, 0, source.height, target, targetStrides);
    return placed(picture, rect);
  }

  // Scaled first at the unturned size, then turned plane by plane.
  const int unturnedWidth = swaps ? rect.height : rect.width;
  const int unturnedHeight = swaps ? rect.width : rect.height;
  scale_ = sws_getCachedContext(scale_, source.width, source.height, sourceFormat, unturnedWidth, unturnedHeight,
                                AV_PIX_FMT_YUV444P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  // Input and output sizes are equal here: this pass only packs the turned planes into NV12 and
  // reduces the chroma.
  place_ = sws_getCachedContext(place_, rect.width, rect.height, AV_PIX_FMT_YUV444P, rect.width, rect.height,
                                AV_PIX_FMT_NV12, SWS_POINT, nullptr, nullptr, nullptr);
  if (scale_ == nullptr || place_ == nullptr) return {};
  const Planes444 unturned = planes444(unturned_, unturnedWidth, unturnedHeight);
  const Planes444 turned = planes444(turned_, rect.width, rect.height);
  sws_scale(scale_, source.data, source.linesize, 0, source.height, unturned.data, unturned.strides);
  // (x, y) → (a·x + c·y, b·x + d·y), moved back into the picture.
  const int minX = std::min(0, a_ * (unturnedWidth - 1)) + std::min(0, c_ * (unturnedHeight - 1));
  const int minY = std::min(0, b_ * (unturnedWidth - 1)) + std::min(0, d_ * (unturnedHeight - 1));
  for (int plane = 0; plane < 3; ++plane) {
    const std::uint8_t* from = unturned.data[plane];
    std::uint8_t* to = turned.data[plane];
    for (int y = 0; y < unturnedHeight; ++y) {
      for (int x = 0; x < unturnedWidth; ++x) {
        // With b = 1, c = -1 and a 4 × 2 picture, minX is -1 and minY 0: (0, 0) lands on (1, 0)
        // and (3, 1) on (0, 3), filling a 2 × 4 picture.
        const int shownX = a_ * x + c_ * y - minX;
        const int shownY = b_ * x + d_ * y - minY;
        to[static_cast<std::size_t>(shownY) * static_cast<std::size_t>(rect.width) + static_cast<std::size_t>(shownX)] =
            from[static_cast<std::size_t>(y) * static_cast<std::size_t>(unturnedWidth) + static_cast<std::size_t>(x)];
      }
    }
  }
  sws_scale(place_, turned.data, turned.strides, 0, rect.height, target, targetStrides);
  return placed(picture, rect);
}

platform::PixelBuffer PictureFitter::placed(const platform::PixelBuffer& picture, const FittedRect& rect) const {
  auto frame = platform::PixelBuffer::create(platform::kPixelFormat420v, width_, height_);
  // Black in video range is luma 16 with both chroma values at 128; zeros would not be neutral in
  // colour.
  std::memset(frame.plane(0), 16, frame.stride(0) * static_cast<std::size_t>(frame.planeHeight(0)));
  std::memset(frame.plane(1), 128, frame.stride(1) * static_cast<std::size_t>(frame.planeHeight(1)));
  for (int plane = 0; plane < 2; ++plane) {
    // The chroma plane has half the rows, so its row offset is halved. Its rows hold two bytes for
    // two pixels, so the column offset and byte count stay those of luma, and an even rect.x
    // starts on a whole pair.
    const int rowOffset = plane == 0 ? rect.y : rect.y / 2;
    for (int row = 0; row < picture.planeHeight(plane); ++row) {
      std::memcpy(frame.plane(plane) + static_cast<std::size_t>(rowOffset + row) * frame.stride(plane) + rect.x,
                  picture.plane(plane) + static_cast<std::size_t>(row) * picture.stride(plane),
                  static_cast<std::size_t>(rect.width));
    }
  }
  return frame;
}

}  // namespace zyl::core::media_file
