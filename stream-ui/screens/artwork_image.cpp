#include "stream-ui/screens/artwork_image.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

#include <limits>
#include <mutex>

#include "stream-ui/look/qt_design.hpp"

namespace zyl::ui {

QImage decodeArtwork(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  // The limit is the reader's own, for the whole process; the client's
  // other pictures (its 128-point marks) stay far below it.
  static std::once_flag limited;
  std::call_once(limited, [] { QImageReader::setAllocationLimit(kArtworkAllocationLimitMegabytes); });
  // The buffer reads the caller's bytes in place; nothing outlives the call.
  const QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<qsizetype>(bytes.size()));
  QBuffer buffer;
  buffer.setData(view);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  if (!reader.canRead()) return {};
  QImage image;
  if (!reader.read(&image)) return {};
  return image;
}

bool artworkIsImage(std::span<const std::uint8_t> bytes) { return !decodeArtwork(bytes).isNull(); }

ZYLSteamArtworkImage::ZYLSteamArtworkImage(std::span<const std::uint8_t> data, QWidget* parent) : QWidget(parent) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setData(data);
}

void ZYLSteamArtworkImage::setData(std::span<const std::uint8_t> data) {
  image_ = decodeArtwork(data);
  // Shown again only inside a tile: a widget without a parent would open
  // as a window of its own.
  if (image_.isNull()) {
    hide();
  } else if (isHidden() && parentWidget() != nullptr) {
    show();
  }
  update();
}

void ZYLSteamArtworkImage::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF bounds = rect();
  painter.setClipPath(continuousRoundedRect(bounds, kRadius));
  // Fill: the smaller scale that covers the bounds, centred, the rest cropped.
  const qreal scale = std::max(bounds.width() / image_.width(), bounds.height() / image_.height());
  const QSizeF drawn(image_.width() * scale, image_.height() * scale);
  const QRectF target(bounds.center().x() - drawn.width() / 2, bounds.center().y() - drawn.height() / 2,
                      drawn.width(), drawn.height());
  painter.drawImage(target, image_);
}

}  // namespace zyl::ui
