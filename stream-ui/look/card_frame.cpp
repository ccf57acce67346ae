/*
 * Paints one rounded card over the widget's whole rectangle, with the radius set at construction.
 */
#include "stream-ui/look/card_frame.hpp"

#include <QPainter>

#include "stream-ui/look/qt_design.hpp"

namespace zyl::ui {

ZYLCardFrame::ZYLCardFrame(qreal radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

void ZYLCardFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  zylCard(painter, QRectF(rect()), radius_);
}

}  // namespace zyl::ui
