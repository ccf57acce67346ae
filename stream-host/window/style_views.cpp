/*
 * Paints the plain background and the bordered card of the host windows. Both ask ZYLStyle for
 * light or dark on every paint and keep no colour, so a palette change needs just a repaint, which
 * changeEvent requests.
 */
#include "stream-host/window/style_views.hpp"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>

#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {

ZYLBackgroundView::ZYLBackgroundView(QWidget* parent) : QWidget(parent) {
  // Promises Qt that paintEvent covers every pixel it is asked for, so Qt does not clear the area
  // first; paintEvent must keep filling the whole event rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ZYLBackgroundView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), ZYLStyle::color(backgroundFill(ZYLStyle::isDark(*this))));
}

void ZYLBackgroundView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

ZYLCardView::ZYLCardView(QWidget* parent) : QWidget(parent) {
  // Keeps to its content's height rather than taking spare room.
  auto policy = sizePolicy();
  policy.setVerticalPolicy(QSizePolicy::Maximum);
  setSizePolicy(policy);
}

void ZYLCardView::paintEvent(QPaintEvent*) {
  const bool dark = ZYLStyle::isDark(*this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A stroke is centred on its path, so the outline moves in by half the border width; otherwise
  // the outer half would be cut off at the widget's edge.
  const qreal inset = kCardBorderWidth / 2.0;
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kCardCornerRadius, kCardCornerRadius);
  painter.fillPath(outline, ZYLStyle::color(cardFill(dark)));
  painter.strokePath(outline, QPen(ZYLStyle::color(cardBorder(dark)), kCardBorderWidth));
}

void ZYLCardView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

}  // namespace zyl::host
