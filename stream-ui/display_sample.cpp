/*
 * Turns a decoded picture into a sample a view can draw, in two steps: a shape description is made
 * or reused, then checked against the picture and attached to it. The factory keeps the last
 * description with the width, height and format it was made from. Samples hold it by shared
 * pointer, so replacing the cached one leaves earlier samples intact.
 */
#include "stream-ui/display_sample.hpp"

namespace zyl::ui {

std::shared_ptr<const ZYLDisplayFormatDescription> ZYLDisplayFormatDescription::forImageBuffer(
    const platform::PixelBuffer& pixelBuffer) {
  if (!pixelBuffer || pixelBuffer.width() <= 0 || pixelBuffer.height() <= 0) return nullptr;
  const platform::FourCC format = pixelBuffer.format();
  int bitDepth = 8;
  if (format == platform::kPixelFormatX420) {
    bitDepth = 10;
  } else if (format != platform::kPixelFormat420v && format != platform::kPixelFormatBGRA) {
    return nullptr;
  }
  return std::make_shared<const ZYLDisplayFormatDescription>(
      ZYLDisplayFormatDescription{pixelBuffer.width(), pixelBuffer.height(), format, bitDepth});
}

bool ZYLDisplayFormatDescription::matches(const platform::PixelBuffer& pixelBuffer) const {
  return pixelBuffer && pixelBuffer.width() == width && pixelBuffer.height() == height &&
         pixelBuffer.format() == pixelFormat;
}

std::optional<ZYLDisplaySample> zylDisplaySampleBuffer(const platform::PixelBuffer& pixelBuffer,
                                                       std::shared_ptr<const ZYLDisplayFormatDescription> format) {
  if (!format || !format->matches(pixelBuffer)) return std::nullopt;
  ZYLDisplaySample sample;
  sample.pixelBuffer = pixelBuffer;
  sample.format = std::move(format);
  sample.displayImmediately = true;
  return sample;
}

std::optional<ZYLDisplaySample> ZYLDisplaySampleFactory::sampleBuffer(const core::ZYLVideoFrame& frame) {
  const platform::PixelBuffer& pixelBuffer = frame.pixelBuffer;
  if (!pixelBuffer) return std::nullopt;
  const int width = pixelBuffer.width();
  const int height = pixelBuffer.height();
  const platform::FourCC pixelFormat = pixelBuffer.format();
  // The null test covers the first frame. After 1920 × 1080, a 1280 × 720 frame makes a new
  // description, and going back makes another, since one shape is held.
  if (!format_ || width != width_ || height != height_ || pixelFormat != pixelFormat_) {
    auto made = ZYLDisplayFormatDescription::forImageBuffer(pixelBuffer);
    // Returning before any field is written keeps the description and its three keys in step.
    if (!made) return std::nullopt;
    format_ = std::move(made);
    width_ = width;
    height_ = height;
    pixelFormat_ = pixelFormat;
  }
  return zylDisplaySampleBuffer(pixelBuffer, format_);
}

}  // namespace zyl::ui
