/*
 * Prepares a captured picture for encoding in up to four steps: convert to BGRA, turn upright,
 * fill the bars, then copy or scale into place. Steps that are not needed are skipped, and a
 * pointer with its stride carries the current pixels from one step to the next, so an upright BGRA
 * picture is read straight from its own plane. The conversion and the turn each have their own
 * scratch buffer, because the turn may read from the converted picture while it writes. The crop
 * rectangle must lie inside the picture, as frameCrop ensures; render does not clip it.
 */
#include "stream-core/device-media/impl/frame_fitter.hpp"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace zyl::core {
namespace {

constexpr std::size_t kPixelBytes = 4;
// B, G, R, A in memory: opaque black.
constexpr std::uint8_t kBlack[kPixelBytes] = {0, 0, 0, 255};

struct SourcePixels {
  AVPixelFormat format = AV_PIX_FMT_NONE;
  bool fullRange = false;
};

// Both the plane layout and the value range are needed: formats with the same layout, such as 420v
// and 420f, differ only in range, and the converter must be told which applies.
std::optional<SourcePixels> sourcePixels(platform::FourCC format) {
  if (format == platform::kPixelFormat420v) return SourcePixels{AV_PIX_FMT_NV12, false};
  if (format == platform::kPixelFormat420f) return SourcePixels{AV_PIX_FMT_NV12, true};
  if (format == platform::kPixelFormat444v) return SourcePixels{AV_PIX_FMT_NV24, false};
  if (format == platform::kPixelFormat444f) return SourcePixels{AV_PIX_FMT_NV24, true};
  if (format == platform::kPixelFormatX420) return SourcePixels{AV_PIX_FMT_P010LE, false};
  return std::nullopt;
}

// Where output pixel (0, 0) is read from, and how far the source moves for
// one step right and one step down in the output: the inverse of the turn
// that makes the picture upright.
struct Walk {
  // All three are byte offsets, counted from the first pixel of the crop. Steps are negative where
  // the source is read leftwards or upwards.
  std::ptrdiff_t origin;
  std::ptrdiff_t column;
  std::ptrdiff_t row;
  bool turned;  // output width is the source height
};

// Width and height are those of the crop, while the stride is that of the whole picture it lies
// in. Example for orientation 6 with a 4 × 2 crop and a stride of 16: the origin is 16, the bottom
// left pixel; one step right in the output moves by -16 and one step down by 4, giving an upright
// picture 2 wide and 4 high.
std::optional<Walk> walkOf(ZYLImageOrientation orientation, int width, int height, std::size_t strideBytes) {
  const auto stride = static_cast<std::ptrdiff_t>(strideBytes);
  const auto pixel = static_cast<std::ptrdiff_t>(kPixelBytes);
  const std::ptrdiff_t right = (width - 1) * pixel;
  const std::ptrdiff_t bottom = (height - 1) * stride;
  switch (orientation) {
    case 1: return Walk{0, pixel, stride, false};
    case 2: return Walk{right, -pixel, stride, false};
    case 3: return Walk{right + bottom, -pixel, -stride, false};
    case 4: return Walk{bottom, pixel, -stride, false};
    case 5: return Walk{0, stride, pixel, true};
    case 6: return Walk{bottom, -stride, pixel, true};
    case 7: return Walk{right + bottom, -stride, -pixel, true};
    case 8: return Walk{right, stride, -pixel, true};
    default: return std::nullopt;
  }
}

void fill(std::uint8_t* row, int pixels) {
  for (int index = 0; index < pixels; ++index) std::memcpy(row + index * kPixelBytes, kBlack, kPixelBytes);
}

// Black everywhere in the target but the placed picture.
void fillBars(const platform::PixelBuffer& target, const PixelRect& placed) {
  const int width = target.width();
  for (int y = 0; y < target.height(); ++y) {
    std::uint8_t* row = target.plane(0) + target.stride(0) * static_cast<std::size_t>(y);
    if (y < placed.y || y >= placed.y + placed.height) {
      fill(row, width);
      continue;
    }
    // Beside the picture only the two side strips are filled. With a 720 × 720 picture in a 1280 ×
    // 720 target these are columns 0 to 279 and 1000 to 1279.
    fill(row, placed.x);
    fill(row + static_cast<std::size_t>(placed.x + placed.width) * kPixelBytes, width - placed.x - placed.width);
  }
}

}  // namespace

std::optional<FrameCrop> frameCrop(int width, int height, const std::optional<ZYLImageRect>& sourceRect) {
  if (!sourceRect) return FrameCrop{{0, 0, width, height}, true};
  ZYLImageRect rect = *sourceRect;
  // A negative width or height means the rectangle extends left or up from its origin; it is
  // rewritten with its origin at the top left and a positive size. So x 50 with width -20 becomes
  // x 30 with width 20.
  if (rect.width < 0) {
    rect.x += rect.width;
    rect.width = -rect.width;
  }
  if (rect.height < 0) {
    rect.y += rect.height;
    rect.height = -rect.height;
  }
  // The rectangle's value has to be the first argument of max and min: they return the first one
  // when a comparison with NaN is false, so NaN survives to the emptiness test below.
  const double left = std::max(rect.x, 0.0);
  const double top = std::max(rect.y, 0.0);
  const double right = std::min(rect.x + rect.width, static_cast<double>(width));
  const double bottom = std::min(rect.y + rect.height, static_cast<double>(height));
  if (!(right > left) || !(bottom > top)) return std::nullopt;  // also NaN
  // Rounding outwards keeps partly covered pixels: edges at 10.4 and 110.6 give x 10 and a width
  // of 101.
  const int x = static_cast<int>(std::floor(left));
  const int y = static_cast<int>(std::floor(top));
  const int x1 = static_cast<int>(std::ceil(right));
  const int y1 = static_cast<int>(std::ceil(bottom));
  // Compared before rounding, so a rectangle starting at 0.5 is not whole even if its widened
  // pixels cover the entire picture.
  const bool whole = left == 0 && top == 0 && right == width && bottom == height;
  return FrameCrop{{x, y, x1 - x, y1 - y}, whole};
}

// Rounds the edges, not the size, so the result stays within the target. Example: 1080 × 1920 into
// 1920 × 1080 has scale 0.5625 and a scaled width of 607.5; the edges 656.25 and 1263.75 become
// 656 and 1264, a width of 608. Both source dimensions must be above zero, as they are divisors.
PixelRect fittedPlacement(int width, int height, int targetWidth, int targetHeight) {
  const double scale = std::min(static_cast<double>(targetHeight) / height, static_cast<double>(targetWidth) / width);
  const double scaledWidth = width * scale;
  const double scaledHeight = height * scale;
  const double offsetX = (targetWidth - scaledWidth) * 0.5;
  const double offsetY = (targetHeight - scaledHeight) * 0.5;
  const auto edge = [](double at, int limit) {
    return static_cast<int>(std::clamp<long>(std::lround(at), 0, limit));
  };
  const int left = edge(offsetX, targetWidth);
  const int top = edge(offsetY, targetHeight);
  // At least one pixel, so that a sliver of a picture is still drawn.
  const int right = std::max(edge(offsetX + scaledWidth, targetWidth), std::min(left + 1, targetWidth));
  const int bottom = std::max(edge(offsetY + scaledHeight, targetHeight), std::min(top + 1, targetHeight));
  return {left, top, right - left, bottom - top};
}

void FrameFitter::FreeScaler::operator()(SwsContext* context) const { sws_freeContext(context); }

FrameFitter::FrameFitter() = default;
FrameFitter::~FrameFitter() = default;

// The returned pointer refers either to the image's own plane or to converted_, so it is good only
// while the image lives and until the next conversion.
bool FrameFitter::asBGRA(const platform::PixelBuffer& image, const std::uint8_t*& pixels, std::size_t& stride) {
  if (image.format() == platform::kPixelFormatBGRA) {
    pixels = image.plane(0);
    stride = image.stride(0);
    return true;
  }
  const std::optional<SourcePixels> source = sourcePixels(image.format());
  if (!source) return false;
  const int width = image.width();
  const int height = image.height();
  // The old context is released into the call because sws_getCachedContext either reuses it or
  // frees it; keeping ownership here would free it twice. Source and target sizes are equal, so
  // this step changes only the format.
  converter_.reset(sws_getCachedContext(converter_.release(), width, height, source->format, width, height,
                                        AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!converter_) return false;
  // Set on every call, since a reused context may have served a source of the other range. Output
  // is full range with BT.709 coefficients; brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed
  // point, for contrast and saturation leave the colours unadjusted.
  sws_setColorspaceDetails(converter_.get(), sws_getCoefficients(SWS_CS_ITU709), source->fullRange ? 1 : 0,
                           sws_getCoefficients(SWS_CS_ITU709), 1, 0, 1 << 16, 1 << 16);
  stride = static_cast<std::size_t>(width) * kPixelBytes;
  converted_.resize(stride * static_cast<std::size_t>(height));
  const std::uint8_t* sourceData[4] = {image.plane(0), image.planeCount() > 1 ? image.plane(1) : nullptr, nullptr,
                                       nullptr};
  const int sourceLines[4] = {static_cast<int>(image.stride(0)),
                              image.planeCount() > 1 ? static_cast<int>(image.stride(1)) : 0, 0, 0};
  std::uint8_t* targetData[4] = {converted_.data(), nullptr, nullptr, nullptr};
  const int targetLines[4] = {static_cast<int>(stride), 0, 0, 0};
  // Anything but the full number of lines counts as failure, so a partly converted picture is not
  // passed on.
  if (sws_scale(converter_.get(), sourceData, sourceLines, 0, height, targetData, targetLines) != height) return false;
  pixels = converted_.data();
  return true;
}

bool FrameFitter::render(const platform::PixelBuffer& image, const PixelRect& crop, ZYLImageOrientation orientation,
                         const platform::PixelBuffer& target) {
  if (target.format() != platform::kPixelFormatBGRA) return false;
  const std::uint8_t* whole = nullptr;
  std::size_t stride = 0;
  if (!asBGRA(image, whole, stride)) return false;
  // Cropping copies nothing: the pointer moves to the crop's first pixel and the stride stays that
  // of the whole picture.
  const std::uint8_t* cropped = whole + static_cast<std::size_t>(crop.y) * stride +
                                static_cast<std::size_t>(crop.x) * kPixelBytes;
  const std::optional<Walk> walk = walkOf(orientation, crop.width, crop.height, stride);
  if (!walk) return false;

  // Turn the crop upright, unless it already is.
  const int width = walk->turned ? crop.height : crop.width;
  const int height = walk->turned ? crop.width : crop.height;
  const std::uint8_t* upright = cropped;
  std::size_t uprightStride = stride;
  if (orientation != kImageOrientationUp) {
    uprightStride = static_cast<std::size_t>(width) * kPixelBytes;
    oriented_.resize(uprightStride * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* from = cropped + walk->origin + y * walk->row;
      std::uint8_t* to = oriented_.data() + static_cast<std::size_t>(y) * uprightStride;
      // When the source also runs left to right, as in orientation 4, whole rows can be copied;
      // the other turns go pixel by pixel.
      if (walk->column == static_cast<std::ptrdiff_t>(kPixelBytes)) {
        std::memcpy(to, from, uprightStride);
        continue;
      }
      for (int x = 0; x < width; ++x, from += walk->column) std::memcpy(to + x * kPixelBytes, from, kPixelBytes);
    }
    upright = oriented_.data();
  }

  // Fit it into the target, centred over black.
  const PixelRect placed = fittedPlacement(width, height, target.width(), target.height());
  fillBars(target, placed);
  std::uint8_t* destination = target.plane(0) + static_cast<std::size_t>(placed.y) * target.stride(0) +
                              static_cast<std::size_t>(placed.x) * kPixelBytes;
  // At equal size no filter is needed and the pixels stay exact. Rows are copied one by one
  // because the two strides may differ.
  if (placed.width == width && placed.height == height) {
    for (int y = 0; y < height; ++y)
      std::memcpy(destination + static_cast<std::size_t>(y) * target.stride(0),
                  upright + static_cast<std::size_t>(y) * uprightStride, static_cast<std::size_t>(width) * kPixelBytes);
    return true;
  }
  // libyuv scales packed 32-bit pixels directly; libswscale would go
  // through planar pictures and back, several times slower.
  return libyuv::ARGBScale(upright, static_cast<int>(uprightStride), width, height, destination,
                           static_cast<int>(target.stride(0)), placed.width, placed.height, libyuv::kFilterBilinear) == 0;
}

}  // namespace zyl::core
