#include "stream-player/window/lucide.hpp"

#include <QPainter>

#include <cmath>

#include "stream-player/window/player_style.hpp"

namespace zyl::player {

Lucide::Lucide(std::string name, qreal size, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), size_(size), image_(PlayerStyle::image(name_)) {
  setFixedSize(sizeHint());
}

QSize Lucide::sizeHint() const {
  const int side = int(std::ceil(size_));
  return {side, side};
}

void Lucide::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  image_.draw(painter, QRectF(0, 0, size_, size_), palette().color(foregroundRole()));
}

}  // namespace zyl::player
