/*
 * Maps platform pixel formats to libswscale's terms and scales or converts pictures between them.
 * A caller pairs the result of libavPixels with a size to form each PictureGeometry, takes plane
 * pointers and strides from libavPlanes, and passes both sides to convert. The converter carries
 * its scaler from one call to the next, so calls on one instance must not overlap.
 */
#include "codec-preparation/impl/libav_pixels.hpp"

extern "C" {
#include <libswscale/swscale.h>
}

namespace zyl::codec {

std::optional<LibavPixels> libavPixels(platform::FourCC format) {
  // Video-range and full-range variants share one AVPixelFormat, so only fullRange tells them
  // apart; dropping it would lose the range that convert passes on.
  if (format == platform::kPixelFormat420v) return LibavPixels{AV_PIX_FMT_NV12, false};
  if (format == platform::kPixelFormat420f) return LibavPixels{AV_PIX_FMT_NV12, true};
  if (format == platform::kPixelFormat444v) return LibavPixels{AV_PIX_FMT_NV24, false};
  if (format == platform::kPixelFormat444f) return LibavPixels{AV_PIX_FMT_NV24, true};
  if (format == platform::kPixelFormatX420) return LibavPixels{AV_PIX_FMT_P010LE, false};
  if (format == platform::kPixelFormatBGRA) return LibavPixels{AV_PIX_FMT_BGRA, true};
  return std::nullopt;
}

void libavPlanes(const platform::PixelBuffer& picture, std::uint8_t* data[4], int linesize[4]) {
  for (int plane = 0; plane < 4; ++plane) {
    data[plane] = picture.plane(plane);
    linesize[plane] = static_cast<int>(picture.stride(plane));
  }
}

void SwsConverter::FreeContext::operator()(SwsContext* context) const { sws_freeContext(context); }

SwsConverter::SwsConverter(int filter) : filter_(filter) {}
SwsConverter::~SwsConverter() = default;

bool SwsConverter::convert(const PictureGeometry& source, const std::uint8_t* const sourceData[4],
                           const int sourceLinesize[4], const PictureGeometry& target,
                           std::uint8_t* const targetData[4], const int targetLinesize[4], bool bt2020) {
  // sws_getCachedContext returns the same context if the parameters match, else frees it and makes
  // another. Ownership must therefore be released first: with get(), reset would free a context
  // already freed or still in use. After a failure context_ is null, and the next call starts
  // afresh.
  context_.reset(sws_getCachedContext(context_.release(), source.width, source.height, source.pixels.format,
                                      target.width, target.height, target.pixels.format,
                                      filter_, nullptr, nullptr, nullptr));
  if (!context_) return false;
  // Both sides get this matrix, so YUV to YUV can change range but not matrix.
  const int* matrix = sws_getCoefficients(bt2020 ? SWS_CS_BT2020 : SWS_CS_ITU709);
  // Set on every call because matrix and range are not among the parameters the cached lookup
  // compares. Brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed point, leave the picture's
  // contrast and saturation unchanged.
  sws_setColorspaceDetails(context_.get(), matrix, source.pixels.fullRange ? 1 : 0, matrix,
                           target.pixels.fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
  const int rows = sws_scale(context_.get(), sourceData, sourceLinesize, 0, source.height, targetData, targetLinesize);
  return rows > 0;
}

}  // namespace zyl::codec
