/*
 * Paints the label's text itself, cut to the contents width at every paint, so a new width, font
 * or text needs no stored state and text() is never altered.
 */
#include "stream-host/window/eliding_label.hpp"

#include <QPainter>
#include <QStyle>

namespace zyl::host {

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QString ElidingLabel::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidingLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), shownText(),
                        foregroundRole());
}

}  // namespace zyl::host
