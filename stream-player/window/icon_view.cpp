#include "stream-player/window/icon_view.hpp"

#include <QPainter>

#include <cmath>

namespace zyl::player {

IconView::IconView(std::string name, PlayerImage image, QSizeF frame, WhenEmpty whenEmpty, QWidget* parent)
    : QWidget(parent),
      name_(std::move(name)),
      image_(std::move(image)),
      frame_(frame),
      shown_(loaded() || whenEmpty == WhenEmpty::keepFrame) {
  setFixedSize(sizeHint());
  if (!shown_) hide();
}

QSize IconView::sizeHint() const {
  if (!shown_) return {0, 0};
  return {int(std::ceil(frame_.width())), int(std::ceil(frame_.height()))};
}

void IconView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  image_.draw(painter, QRectF(QPointF(0, 0), frame_), palette().color(foregroundRole()));
}

}  // namespace zyl::player
