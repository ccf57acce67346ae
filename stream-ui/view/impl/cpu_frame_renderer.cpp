// The fallback renderer: libswscale turns each sample into an RGB QImage of
// the picture's size once, and painting scales it into place.
#include <QImage>
#include <QPainter>
#include <QWidget>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "stream-ui/color_conversion.hpp"
#include "stream-ui/view/impl/frame_renderer.hpp"

namespace zyl::ui::impl {
namespace {

struct SwsFree {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

AVPixelFormat sourceFormat(platform::FourCC format) {
  if (format == platform::kPixelFormat420v) return AV_PIX_FMT_NV12;
  if (format == platform::kPixelFormatX420) return AV_PIX_FMT_P010LE;
  if (format == platform::kPixelFormatBGRA) return AV_PIX_FMT_BGRA;
  // An unlisted format gives NONE, which convert refuses before it touches the scaler.
  return AV_PIX_FMT_NONE;
}

int swsColorspace(ColorMatrix matrix) {
  switch (matrix) {
    case ColorMatrix::bt601: return SWS_CS_ITU601;
    case ColorMatrix::bt2020: return SWS_CS_BT2020;
    case ColorMatrix::bt709: break;
  }
  return SWS_CS_ITU709;
}

// Colour conversion happens in enqueue, so a resize or a gravity change only repaints the stored
// image.
class CpuFrameRenderer final : public QWidget, public FrameRenderer {
 public:
  // Qt then skips erasing the background, which obliges paintEvent to fill the whole widget
  // itself.
  CpuFrameRenderer() { setAttribute(Qt::WA_OpaquePaintEvent); }

  QWidget* widget() override { return this; }
  void setGravity(ZYLVideoGravity gravity) override {
    if (gravity == gravity_) return;
    gravity_ = gravity;
    update();
  }
  void enqueue(ZYLDisplaySample sample) override {
    // A failed conversion leaves image_ as it was, and failed_ stays set until flush, even if a
    // later sample converts.
    if (!convert(sample.pixelBuffer)) {
      failed_ = true;
      return;
    }
    update();
  }
  void flush() override {
    scaler_.reset();
    failed_ = false;
  }
  void flushAndRemoveImage() override {
    flush();
    image_ = QImage();
    update();
  }
  bool failed() const override { return failed_; }
  bool hasImage() const override { return !image_.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (image_.isNull()) return;
    // The early return above also keeps a null image's zero height out of this division. The cast
    // matters: 1920 / 1080 is 1.78 as a double but 1 as integers.
    const VideoRect place = placeVideo(static_cast<double>(image_.width()) / image_.height(), width(), height(), gravity_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(place.x, place.y, place.width, place.height), image_);
  }

 private:
  bool convert(const platform::PixelBuffer& picture) {
    const AVPixelFormat format = sourceFormat(picture.format());
    if (format == AV_PIX_FMT_NONE) return false;
    const int width = picture.width();
    const int height = picture.height();
    // sws_getCachedContext returns the context it was given when the parameters match, and
    // otherwise frees it and makes a new one. So release() must give up ownership first; with
    // get(), reset would free a context that is already freed or still in use.
    scaler_.reset(sws_getCachedContext(scaler_.release(), width, height, format, width, height, AV_PIX_FMT_BGRA,
                                       SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!scaler_) return false;
    const ColorDescription color = describeColor(picture.attachments());
    if (format != AV_PIX_FMT_BGRA) {
      // Set for each Y'CbCr picture, because matrix and range can change while size and format,
      // which decide whether the context is reused, stay the same. The target is full range; 0 and
      // the two 1 << 16 mean unchanged brightness, contrast and saturation in 16.16 fixed point.
      sws_setColorspaceDetails(scaler_.get(), sws_getCoefficients(swsColorspace(color.matrix)), color.fullRange ? 1 : 0,
                               sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    // A new image each time: the previous one may still be shared with a paint in progress.
    QImage converted(width, height, QImage::Format_RGB32);
    if (converted.isNull()) return false;
    const std::uint8_t* source[4] = {picture.plane(0), picture.planeCount() > 1 ? picture.plane(1) : nullptr, nullptr,
                                     nullptr};
    const int sourceStride[4] = {static_cast<int>(picture.stride(0)),
                                 picture.planeCount() > 1 ? static_cast<int>(picture.stride(1)) : 0, 0, 0};
    std::uint8_t* target[4] = {converted.bits(), nullptr, nullptr, nullptr};
    const int targetStride[4] = {static_cast<int>(converted.bytesPerLine()), 0, 0, 0};
    // Fewer rows than the height means an incomplete picture; it is dropped, and image_ keeps the
    // previous one.
    if (sws_scale(scaler_.get(), source, sourceStride, 0, height, target, targetStride) != height) return false;
    if (format == AV_PIX_FMT_BGRA) {
      // RGB32 wants opaque pixels; the picture's alpha is not drawn.
      for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(converted.scanLine(y));
        // A source pixel of 0x80102030 becomes 0xff102030.
        for (int x = 0; x < width; ++x) row[x] |= 0xff000000u;
      }
    }
    image_ = std::move(converted);
    return true;
  }

  std::unique_ptr<SwsContext, SwsFree> scaler_;
  QImage image_;
  ZYLVideoGravity gravity_ = ZYLVideoGravity::resizeAspect;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<FrameRenderer> makeCpuRenderer() { return std::make_unique<CpuFrameRenderer>(); }

}  // namespace zyl::ui::impl
