#include "platform/capture/impl/frame_scaler.hpp"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zyl::platform::x11 {
namespace {

struct TargetFormat {
  AVPixelFormat pixels;
  bool fullRange;
};

std::optional<TargetFormat> targetFormat(FourCC format) {
  if (format == kPixelFormatBGRA) return TargetFormat{AV_PIX_FMT_BGRA, true};
  if (format == kPixelFormat420v) return TargetFormat{AV_PIX_FMT_NV12, false};
  if (format == fourCC("420f")) return TargetFormat{AV_PIX_FMT_NV12, true};
  if (format == kPixelFormatX420) return TargetFormat{AV_PIX_FMT_P010LE, false};
  if (format == fourCC("444v")) return TargetFormat{AV_PIX_FMT_NV24, false};
  if (format == fourCC("444f")) return TargetFormat{AV_PIX_FMT_NV24, true};
  return std::nullopt;
}

}  // namespace

Placement placeSource(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight, bool scalesToFit,
                      bool preservesAspectRatio) {
  if (sourceWidth <= 0 || sourceHeight <= 0) return {0, 0, 0, 0};
  if (!scalesToFit) return {0, 0, std::min(sourceWidth, targetWidth), std::min(sourceHeight, targetHeight)};
  if (!preservesAspectRatio) return {0, 0, targetWidth, targetHeight};
  const double scale = std::min(static_cast<double>(targetWidth) / sourceWidth,
                                static_cast<double>(targetHeight) / sourceHeight);
  const int width = std::clamp(static_cast<int>(std::lround(sourceWidth * scale)), 1, targetWidth);
  const int height = std::clamp(static_cast<int>(std::lround(sourceHeight * scale)), 1, targetHeight);
  return {(targetWidth - width) / 2, (targetHeight - height) / 2, width, height};
}

FrameScaler::~FrameScaler() {
  sws_freeContext(scale_);
  sws_freeContext(convert_);
}

bool FrameScaler::draw(const std::uint8_t* bgra, int width, int height, std::size_t stride,
                       const CaptureConfiguration& layout, const PixelBuffer& target) {
  const auto format = targetFormat(target.format());
  if (!format || width <= 0 || height <= 0) return false;
  const int targetWidth = target.width();
  const int targetHeight = target.height();
  const auto canvasStride = static_cast<std::size_t>(targetWidth) * 4;
  canvas_.assign(canvasStride * static_cast<std::size_t>(targetHeight), 0);
  for (std::size_t i = 3; i < canvas_.size(); i += 4) canvas_[i] = 0xff;  // opaque black

  const auto place = placeSource(width, height, targetWidth, targetHeight, layout.scalesToFit,
                                 layout.preservesAspectRatio);
  if (place.width > 0 && place.height > 0) {
    std::uint8_t* origin = canvas_.data() + static_cast<std::size_t>(place.y) * canvasStride +
                           static_cast<std::size_t>(place.x) * 4;
    if (!layout.scalesToFit) {
      for (int row = 0; row < place.height; ++row)
        std::memcpy(origin + row * canvasStride, bgra + static_cast<std::size_t>(row) * stride,
                    static_cast<std::size_t>(place.width) * 4);
    } else {
      scale_ = sws_getCachedContext(scale_, width, height, AV_PIX_FMT_BGRA, place.width, place.height, AV_PIX_FMT_BGRA,
                                    SWS_BILINEAR, nullptr, nullptr, nullptr);
      if (!scale_) return false;
      const std::uint8_t* sourcePlanes[] = {bgra};
      const int sourceStrides[] = {static_cast<int>(stride)};
      std::uint8_t* targetPlanes[] = {origin};
      const int targetStrides[] = {static_cast<int>(canvasStride)};
      sws_scale(scale_, sourcePlanes, sourceStrides, 0, height, targetPlanes, targetStrides);
    }
  }

  if (format->pixels == AV_PIX_FMT_BGRA) {
    for (int row = 0; row < targetHeight; ++row)
      std::memcpy(target.plane(0) + static_cast<std::size_t>(row) * target.stride(0),
                  canvas_.data() + static_cast<std::size_t>(row) * canvasStride, canvasStride);
    return true;
  }
  convert_ = sws_getCachedContext(convert_, targetWidth, targetHeight, AV_PIX_FMT_BGRA, targetWidth, targetHeight,
                                  format->pixels, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!convert_) return false;
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(convert_, bt709, 1, bt709, format->fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
  const std::uint8_t* sourcePlanes[] = {canvas_.data()};
  const int sourceStrides[] = {static_cast<int>(canvasStride)};
  std::uint8_t* targetPlanes[] = {target.plane(0), target.planeCount() > 1 ? target.plane(1) : nullptr};
  const int targetStrides[] = {static_cast<int>(target.stride(0)),
                               target.planeCount() > 1 ? static_cast<int>(target.stride(1)) : 0};
  sws_scale(convert_, sourcePlanes, sourceStrides, 0, targetHeight, targetPlanes, targetStrides);
  target.attachments().fullRange = format->fullRange;
  return true;
}

}  // namespace zyl::platform::x11
