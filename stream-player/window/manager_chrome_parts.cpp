#include "stream-player/window/manager_chrome_parts.hpp"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

#include "stream-player/window/player_style.hpp"
#include "stream-player/window/token_surface.hpp"

namespace zyl::player {

ChromeButton::ChromeButton(QSize frame, QWidget* parent)
    : QAbstractButton(parent), frame_(frame), row_(new QHBoxLayout(this)) {
  setFixedSize(frame);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(4);
  row_->setAlignment(Qt::AlignCenter);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (menu_) menu_->popup(mapToGlobal(QPoint(0, height())));
  });
}

void ChromeButton::setLook(std::optional<PlayerToken> fill, std::optional<PlayerToken> outline) {
  fill_ = fill;
  outline_ = outline;
  update();
}

void ChromeButton::add(QWidget* part) {
  part->setParent(this);
  part->setAttribute(Qt::WA_TransparentForMouseEvents);
  row_->addWidget(part, 0, Qt::AlignCenter);
}

void ChromeButton::setMenu(QMenu* menu) { menu_ = menu; }

void ChromeButton::paintEvent(QPaintEvent*) {
  if (!fill_ && !outline_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto shape = roundedShape(rect(), 12);
  if (fill_) painter.fillPath(shape.shape, PlayerStyle::color(*fill_, *this));
  if (outline_) {
    painter.setPen(QPen(PlayerStyle::color(*outline_, *this), 1));
    painter.drawPath(shape.outline);
  }
}

}  // namespace zyl::player
