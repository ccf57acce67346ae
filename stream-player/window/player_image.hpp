#pragma once
// An icon read from one SVG file: drawn fitted into a box with its aspect
// ratio kept and centred; a template image is drawn as a mask in the
// foreground colour it is given, any other in its own colours. The empty
// image draws nothing and measures 24 × 24 points. Main thread.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSizeF>

#include <filesystem>

class QPainter;
class QRectF;

namespace zyl::player {

class PlayerImage {
 public:
  PlayerImage() = default;
  // The file's image; the empty image when it does not load as SVG.
  static PlayerImage load(const std::filesystem::path& file, bool isTemplate = true);

  bool isNull() const { return svg_.isEmpty(); }
  bool isTemplate() const { return template_; }
  // In points.
  QSizeF size() const { return size_; }

  void draw(QPainter& painter, const QRectF& box, const QColor& foreground) const;
  // The picture fitted into `box` (its own size, not the box's), for
  // `ratio` device pixels a point; null for the empty image.
  QImage rendered(const QSizeF& box, qreal ratio, const QColor& foreground) const;

 private:
  QByteArray svg_;
  QSizeF size_{24, 24};
  bool template_ = true;
};

}  // namespace zyl::player
