/*
 * Draws one BGRA picture into a target buffer by working out where it lands, scaling it,
 * converting it and blacking out the rest. draw looks up the target's format and hands 10-bit
 * targets to drawThroughSwscale, while the other formats go through libyuv and the converters of
 * bgra_to_yuv.hpp. Both routes get the rectangle from placeSource and then ask onChromaGrid
 * whether it can be written alone. If it can, the picture goes straight to its place and
 * paintBlack fills up to four bars; if not, the whole target is composed in canvas_ and converted
 * at once. The buffers and libswscale contexts are members reused from call to call, so one
 * FrameScaler must not run two draws at the same time.
 */
#include "platform/capture/impl/frame_scaler.hpp"

extern "C" {
#include <libswscale/swscale.h>
}

#include <libyuv/scale_argb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/capture/impl/bgra_to_yuv.hpp"

namespace zyl::platform::x11 {
namespace {

// A target format: libswscale's name for it, its range, and per plane the
// chroma subsampling (as shifts) and the bytes of one black sample unit.
struct TargetFormat {
  AVPixelFormat pixels;
  bool fullRange;
  int planes;
  // The shifts apply to plane 1 only; origin and paintBlack use 0 for plane 0.
  int xShift;
  int yShift;
  // The length of each entry is also the plane's bytes per sample unit, which origin uses for
  // addressing: 4 for BGRA, 1 for NV12 luma, 2 for a CbCr pair, 4 for a 10-bit pair.
  std::array<std::vector<std::uint8_t>, 2> black;
};

// Black is luma 16 in video range and 0 in full range, with neutral chroma at 128. The 10-bit
// bytes follow from a shift by 6: 64 << 6 is 0x1000, stored as 00 10, and 512 << 6 is 0x8000,
// stored as 00 80. An unlisted format gives nullopt, which draw turns into false.
std::optional<TargetFormat> targetFormat(FourCC format) {
  if (format == kPixelFormatBGRA) return TargetFormat{AV_PIX_FMT_BGRA, true, 1, 0, 0, {{{0, 0, 0, 0xff}, {}}}};
  if (format == kPixelFormat420v) return TargetFormat{AV_PIX_FMT_NV12, false, 2, 1, 1, {{{16}, {128, 128}}}};
  if (format == kPixelFormat420f) return TargetFormat{AV_PIX_FMT_NV12, true, 2, 1, 1, {{{0}, {128, 128}}}};
  // 10 bits in the high bits of little-endian 16-bit samples: 64 and 512.
  if (format == kPixelFormatX420)
    return TargetFormat{AV_PIX_FMT_P010LE, false, 2, 1, 1, {{{0x00, 0x10}, {0x00, 0x80, 0x00, 0x80}}}};
  if (format == kPixelFormat444v) return TargetFormat{AV_PIX_FMT_NV24, false, 2, 0, 0, {{{16}, {128, 128}}}};
  if (format == kPixelFormat444f) return TargetFormat{AV_PIX_FMT_NV24, true, 2, 0, 0, {{{0}, {128, 128}}}};
  return std::nullopt;
}

// A rectangle of the target in pixels.
struct Area {
  // Half open: x1 and y1 lie just past the last pixel, so equal edges mean an empty area.
  int x0, y0, x1, y1;
};

// The rectangle's first byte in a plane, chroma planes subsampled.
std::uint8_t* origin(const PixelBuffer& target, const TargetFormat& format, int plane, int x, int y) {
  const int xShift = plane == 0 ? 0 : format.xShift;
  const int yShift = plane == 0 ? 0 : format.yShift;
  // For NV12 chroma, pixel (10, 6) is row 3, sample 5, so 3 strides plus 10 bytes; luma would be 6
  // strides plus 10 bytes.
  return target.plane(plane) + static_cast<std::size_t>(y >> yShift) * target.stride(plane) +
         static_cast<std::size_t>(x >> xShift) * format.black[static_cast<std::size_t>(plane)].size();
}

// Paints the area black in every plane. Edges of chroma planes round
// outwards; callers keep them on even pixels or at the target's edge.
void paintBlack(const PixelBuffer& target, const TargetFormat& format, Area area) {
  // Callers pass all four bars without testing them, so a bar of no width or height has to end
  // here.
  if (area.x1 <= area.x0 || area.y1 <= area.y0) return;
  for (int plane = 0; plane < format.planes; ++plane) {
    const int xShift = plane == 0 ? 0 : format.xShift;
    const int yShift = plane == 0 ? 0 : format.yShift;
    const auto& unit = format.black[static_cast<std::size_t>(plane)];
    // The left edge rounds down and the right edge up: pixels 0 to 5 at a shift of 1 give (5 + 1)
    // >> 1 = 3 chroma units, so the odd last column is covered.
    const int units = ((area.x1 + (1 << xShift) - 1) >> xShift) - (area.x0 >> xShift);
    const int rows = ((area.y1 + (1 << yShift) - 1) >> yShift) - (area.y0 >> yShift);
    std::uint8_t* first = origin(target, format, plane, area.x0, area.y0);
    // Only the first row is built unit by unit; the loop below copies it downwards. A non-empty
    // area has at least one row and one unit in each plane, so this row always lies inside it.
    for (int unitIndex = 0; unitIndex < units; ++unitIndex)
      std::memcpy(first + static_cast<std::size_t>(unitIndex) * unit.size(), unit.data(), unit.size());
    const std::size_t rowBytes = static_cast<std::size_t>(units) * unit.size();
    for (int row = 1; row < rows; ++row) std::memcpy(first + static_cast<std::size_t>(row) * target.stride(plane), first, rowBytes);
  }
}

// Whether a rectangle of the target is whole chroma samples, so that it can
// be written alone.
bool onChromaGrid(const TargetFormat& format, const Placement& place, int targetWidth, int targetHeight) {
  // With shifts of 0 both steps are 1 and every rectangle passes, so BGRA and 4:4:4 targets never
  // need the canvas.
  const int xStep = 1 << format.xShift;
  const int yStep = 1 << format.yShift;
  // An odd width is fine only where the picture ends at the target's edge, as no bar shares that
  // last sample. At a step of 2, x = 2 with width 101 passes in a target 103 wide but fails in one
  // 110 wide; x = 3 always fails.
  const bool xAligned = place.x % xStep == 0 && (place.width % xStep == 0 || place.x + place.width == targetWidth);
  const bool yAligned = place.y % yStep == 0 && (place.height % yStep == 0 || place.y + place.height == targetHeight);
  return xAligned && yAligned;
}

// Passes the picture as one slice from row 0. The output size is fixed in the context, so the
// planes must have room for the size it was made with.
void scale(SwsContext* context, const std::uint8_t* source, std::size_t sourceStride, int sourceHeight,
           std::array<std::uint8_t*, 2> planes, std::array<int, 2> strides) {
  const std::uint8_t* sourcePlanes[] = {source};
  const int sourceStrides[] = {static_cast<int>(sourceStride)};
  sws_scale(context, sourcePlanes, sourceStrides, 0, sourceHeight, planes.data(), strides.data());
}

}  // namespace

Placement placeSource(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight, bool scalesToFit,
                      bool preservesAspectRatio) {
  if (sourceWidth <= 0 || sourceHeight <= 0) return {0, 0, 0, 0};
  if (!scalesToFit) return {0, 0, std::min(sourceWidth, targetWidth), std::min(sourceHeight, targetHeight)};
  if (!preservesAspectRatio) return {0, 0, targetWidth, targetHeight};
  // The smaller ratio lets both sides fit. For 1920×1080 into 1280×1024 the ratios are 0.667 and
  // 0.948, so the picture becomes 1280×720 and lands at (0, 152).
  const double scale = std::min(static_cast<double>(targetWidth) / sourceWidth,
                                static_cast<double>(targetHeight) / sourceHeight);
  // Rounding can reach 0 for very flat pictures: 10000×1 into 100×100 has a height of 0.01, which
  // the clamp lifts to 1. The clamp needs a target of at least 1×1.
  const int width = std::clamp(static_cast<int>(std::lround(sourceWidth * scale)), 1, targetWidth);
  const int height = std::clamp(static_cast<int>(std::lround(sourceHeight * scale)), 1, targetHeight);
  // An odd remainder leaves the extra pixel on the right or at the bottom. The offset itself may
  // be odd, for example 6 spare columns give x = 3, and that is what sends a 4:2:0 target through
  // the canvas.
  return {(targetWidth - width) / 2, (targetHeight - height) / 2, width, height};
}

FrameScaler::Pass::~Pass() { sws_freeContext(context_); }

// The Pass keeps ownership of the returned context; it stays valid until a call with other values
// or the end of the Pass.
SwsContext* FrameScaler::Pass::get(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight,
                                   int targetFormat, bool fullRange) {
  const int key[6] = {sourceWidth, sourceHeight, targetWidth, targetHeight, targetFormat, fullRange ? 1 : 0};
  // A null context never matches, so a conversion that was refused is tried again on the next call
  // even with the same key.
  if (context_ && std::equal(std::begin(key), std::end(key), std::begin(key_))) return context_;
  sws_freeContext(context_);
  std::copy(std::begin(key), std::end(key), std::begin(key_));
  const auto format = static_cast<AVPixelFormat>(targetFormat);
  context_ = sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_BGRA, targetWidth, targetHeight, format,
                            SWS_BILINEAR, nullptr, nullptr, nullptr);
  // libswscale assumes BT.601 unless told otherwise. The source is declared full range, the target
  // as asked; brightness 0 with contrast and saturation at 1 << 16, which is 1.0 in 16.16 fixed
  // point, leaves the picture's levels alone.
  if (context_ && format != AV_PIX_FMT_BGRA) {
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(context_, bt709, 1, bt709, fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
  }
  return context_;
}

bool FrameScaler::draw(const std::uint8_t* bgra, int width, int height, std::size_t stride,
                       const CaptureConfiguration& layout, const PixelBuffer& target) {
  const auto format = targetFormat(target.format());
  if (!format || width <= 0 || height <= 0) return false;
  // The converters used below write 8-bit samples only. This leaves early because the other route
  // does its own placing and sets the range attachment itself.
  if (format->pixels == AV_PIX_FMT_P010LE) return drawThroughSwscale(bgra, width, height, stride, layout, target);
  const int targetWidth = target.width();
  const int targetHeight = target.height();
  const auto place = placeSource(width, height, targetWidth, targetHeight, layout.scalesToFit,
                                 layout.preservesAspectRatio);
  if (format->pixels != AV_PIX_FMT_BGRA) target.attachments().fullRange = format->fullRange;
  // 1:1 takes the source's top-left part; fitting scales all of it.
  BgraPicture picture{bgra, stride, layout.scalesToFit ? width : place.width, layout.scalesToFit ? height : place.height};
  // False for 1:1, where the picture was just cut to the placed size, and also for a fit that
  // happens to need no resizing; both then skip the filter.
  const bool scales = picture.width != place.width || picture.height != place.height;
  const auto scaleInto = [&](std::uint8_t* pixels, std::size_t pixelStride) {
    // Reads the whole source, not the cropped picture. That is right because scaling only happens
    // when scalesToFit is set. libyuv's ARGB is B, G, R, A in memory, and it returns 0 on success.
    return libyuv::ARGBScale(bgra, static_cast<int>(stride), width, height, pixels, static_cast<int>(pixelStride),
                             place.width, place.height, libyuv::kFilterBilinear) == 0;
  };

  if (onChromaGrid(*format, place, targetWidth, targetHeight)) {
    std::uint8_t* placed = origin(target, *format, 0, place.x, place.y);
    if (format->pixels == AV_PIX_FMT_BGRA) {
      if (scales) {
        if (!scaleInto(placed, target.stride(0))) return false;
        // The filter rounds full alpha down; the picture stays opaque.
        for (int row = 0; row < place.height; ++row) {
          std::uint8_t* pixel = placed + static_cast<std::size_t>(row) * target.stride(0);
          for (int column = 0; column < place.width; ++column) pixel[4 * column + 3] = 0xff;
        }
      } else {
        for (int row = 0; row < place.height; ++row)
          std::memcpy(placed + static_cast<std::size_t>(row) * target.stride(0),
                      bgra + static_cast<std::size_t>(row) * stride, static_cast<std::size_t>(place.width) * 4);
      }
    } else {
      if (scales) {
        const auto scaledStride = static_cast<std::size_t>(place.width) * 4;
        // Holds the scaled picture with no row padding, as the converters need BGRA input; picture
        // is then pointed at it in place of the source.
        scaled_.resize(scaledStride * static_cast<std::size_t>(place.height));
        if (!scaleInto(scaled_.data(), scaledStride)) return false;
        picture = {scaled_.data(), scaledStride, place.width, place.height};
      }
      const YuvPlanes planes{placed, target.stride(0), origin(target, *format, 1, place.x, place.y), target.stride(1)};
      // Only the two 8-bit YUV layouts get this far, so the horizontal shift is enough to tell
      // 4:4:4 from 4:2:0.
      if (format->xShift == 0) convertToNV24(picture, planes, format->fullRange);
      else convertToNV12(picture, planes, format->fullRange);
    }
    // Top and bottom bars span the full width, the side bars only the picture's rows, so none
    // overlap. A 1280×720 picture at (0, 152) in 1280×1024 gets rows 0 to 152 and 872 to 1024, and
    // its side bars are empty.
    paintBlack(target, *format, {0, 0, targetWidth, place.y});
    paintBlack(target, *format, {0, place.y, place.x, place.y + place.height});
    paintBlack(target, *format, {place.x + place.width, place.y, targetWidth, place.y + place.height});
    paintBlack(target, *format, {0, place.y + place.height, targetWidth, targetHeight});
    return true;
  }

  // Chroma samples shared by picture and bar: build the whole target in BGRA first.
  const auto canvasStride = static_cast<std::size_t>(targetWidth) * 4;
  const std::size_t canvasPixels = static_cast<std::size_t>(targetWidth) * static_cast<std::size_t>(targetHeight);
  canvas_.resize(canvasPixels * 4);
  const std::uint8_t opaqueBlack[4] = {0, 0, 0, 0xff};
  // The whole canvas is reset on each call, since the vector keeps its old contents and an earlier
  // picture may have covered other pixels.
  for (std::size_t pixel = 0; pixel < canvasPixels; ++pixel) std::memcpy(&canvas_[pixel * 4], opaqueBlack, 4);
  std::uint8_t* placed = canvas_.data() + static_cast<std::size_t>(place.y) * canvasStride +
                         static_cast<std::size_t>(place.x) * 4;
  if (scales) {
    if (!scaleInto(placed, canvasStride)) return false;
  } else {
    for (int row = 0; row < place.height; ++row)
      std::memcpy(placed + static_cast<std::size_t>(row) * canvasStride, bgra + static_cast<std::size_t>(row) * stride,
                  static_cast<std::size_t>(place.width) * 4);
  }
  // Just 4:2:0 targets can fail the grid test, so NV12 is the only conversion needed here. It
  // covers the full target, bars included, so paintBlack is not called.
  convertToNV12({canvas_.data(), canvasStride, targetWidth, targetHeight},
                {target.plane(0), target.stride(0), target.plane(1), target.stride(1)}, format->fullRange);
  return true;
}

// Relies on draw having rejected unknown formats and empty sources, as the looked-up format is
// used here without a test.
bool FrameScaler::drawThroughSwscale(const std::uint8_t* bgra, int width, int height, std::size_t stride,
                                     const CaptureConfiguration& layout, const PixelBuffer& target) {
  const auto format = targetFormat(target.format());
  const int targetWidth = target.width();
  const int targetHeight = target.height();
  const auto place = placeSource(width, height, targetWidth, targetHeight, layout.scalesToFit,
                                 layout.preservesAspectRatio);
  // 1:1 takes the source's top-left part; fitting scales all of it.
  const int sourceWidth = layout.scalesToFit ? width : place.width;
  const int sourceHeight = layout.scalesToFit ? height : place.height;
  const std::array<int, 2> strides = {static_cast<int>(target.stride(0)),
                                      format->planes > 1 ? static_cast<int>(target.stride(1)) : 0};
  if (format->pixels != AV_PIX_FMT_BGRA) target.attachments().fullRange = format->fullRange;

  if (onChromaGrid(*format, place, targetWidth, targetHeight)) {
    // The picture straight into its place, then the bars around it (after,
    // as a converter may write a little past a row's end).
    if (!layout.scalesToFit && format->pixels == AV_PIX_FMT_BGRA) {
      for (int row = 0; row < place.height; ++row)
        std::memcpy(origin(target, *format, 0, place.x, place.y + row), bgra + static_cast<std::size_t>(row) * stride,
                    static_cast<std::size_t>(place.width) * 4);
    } else {
      // One context scales and converts in a single step. For 1:1 the source and placed sizes are
      // equal, so it only converts the top-left part, still stepping by the full source stride.
      SwsContext* context =
          direct_.get(sourceWidth, sourceHeight, place.width, place.height, format->pixels, format->fullRange);
      if (!context) return false;
      scale(context, bgra, stride, sourceHeight,
            {origin(target, *format, 0, place.x, place.y),
             format->planes > 1 ? origin(target, *format, 1, place.x, place.y) : nullptr},
            strides);
    }
    paintBlack(target, *format, {0, 0, targetWidth, place.y});
    paintBlack(target, *format, {0, place.y, place.x, place.y + place.height});
    paintBlack(target, *format, {place.x + place.width, place.y, targetWidth, place.y + place.height});
    paintBlack(target, *format, {0, place.y + place.height, targetWidth, targetHeight});
    return true;
  }

  // Chroma samples shared by picture and bar: build the whole target in BGRA first.
  const auto canvasStride = static_cast<std::size_t>(targetWidth) * 4;
  canvas_.assign(canvasStride * static_cast<std::size_t>(targetHeight), 0);
  for (std::size_t i = 3; i < canvas_.size(); i += 4) canvas_[i] = 0xff;  // opaque black
  std::uint8_t* placed = canvas_.data() + static_cast<std::size_t>(place.y) * canvasStride +
                         static_cast<std::size_t>(place.x) * 4;
  if (!layout.scalesToFit) {
    for (int row = 0; row < place.height; ++row)
      std::memcpy(placed + static_cast<std::size_t>(row) * canvasStride, bgra + static_cast<std::size_t>(row) * stride,
                  static_cast<std::size_t>(place.width) * 4);
  } else {
    // Scaling and converting use separate Pass objects because their keys differ; a shared one
    // would rebuild its context twice per picture.
    SwsContext* context = scale_.get(width, height, place.width, place.height, AV_PIX_FMT_BGRA, true);
    if (!context) return false;
    scale(context, bgra, stride, height, {placed, nullptr}, {static_cast<int>(canvasStride), 0});
  }
  // Input and output sizes are equal, so this pass changes the format only and the bars come out
  // of the canvas with the picture.
  SwsContext* context =
      convert_.get(targetWidth, targetHeight, targetWidth, targetHeight, format->pixels, format->fullRange);
  if (!context) return false;
  scale(context, canvas_.data(), canvasStride, targetHeight,
        {target.plane(0), format->planes > 1 ? target.plane(1) : nullptr}, strides);
  return true;
}

}  // namespace zyl::platform::x11
