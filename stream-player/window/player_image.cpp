#include "stream-player/window/player_image.hpp"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

#include "stream-host/window/symbols.hpp"

namespace zyl::player {
namespace {

QSizeF naturalSize(const QSvgRenderer& renderer) {
  const QSizeF box = renderer.viewBoxF().size();
  return box.isEmpty() ? QSizeF(renderer.defaultSize()) : box;
}

}  // namespace

PlayerImage PlayerImage::load(const std::filesystem::path& file, bool isTemplate) {
  QFile source(QString::fromStdString(file.string()));
  if (!source.open(QIODevice::ReadOnly)) return {};
  PlayerImage image;
  image.svg_ = source.readAll();
  QSvgRenderer renderer(image.svg_);
  const QSizeF size = renderer.isValid() ? naturalSize(renderer) : QSizeF();
  if (size.isEmpty()) return {};
  image.size_ = size;
  image.template_ = isTemplate;
  return image;
}

void PlayerImage::draw(QPainter& painter, const QRectF& box, const QColor& foreground) const {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QImage picture = rendered(box.size(), ratio, foreground);
  if (picture.isNull()) return;
  const QSizeF drawn = picture.deviceIndependentSize();
  painter.drawImage(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), picture);
}

QImage PlayerImage::rendered(const QSizeF& box, qreal ratio, const QColor& foreground) const {
  if (isNull() || box.isEmpty()) return {};
  QSvgRenderer renderer(svg_);
  const qreal scale = std::min(box.width() / size_.width(), box.height() / size_.height());
  const QSizeF drawn = size_ * scale;
  QImage picture(QSize(int(std::ceil(drawn.width() * ratio)), int(std::ceil(drawn.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  picture.setDevicePixelRatio(ratio);
  {
    QPainter inner(&picture);
    inner.setRenderHint(QPainter::Antialiasing);
    renderer.render(&inner, QRectF(QPointF(0, 0), drawn));
  }
  return template_ ? host::tinted(picture, foreground) : picture;
}

}  // namespace zyl::player
