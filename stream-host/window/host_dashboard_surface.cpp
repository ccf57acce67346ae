/*
 * Fills a rounded rectangle whose colour is worked out at each paint from the flags and the
 * current palette. No colour is stored, so a palette change needs only a repaint.
 */
#include "stream-host/window/host_dashboard_surface.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {

HostDashboardSurface::HostDashboardSurface(QWidget* parent, bool inset, qreal radius, bool dim)
    : QWidget(parent), inset_(inset), radius_(radius), dim_(dim) {}

QColor HostDashboardSurface::fill() const {
  // Dim wins over inset and ignores the palette. The alpha is 0.64 * 255 + 0.5 = 163.7, cut to
  // 163.
  if (dim_) return QColor(0, 0, 0, static_cast<int>(0.64 * 255 + 0.5));
  const bool dark = ZYLStyle::isDark(*this);
  if (inset_) return dark ? QColor(16, 27, 49) : QColor(246, 248, 250);
  return ZYLStyle::color(cardFill(dark));
}

void HostDashboardSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), radius_, radius_);
  painter.fillPath(path, fill());
}

void HostDashboardSurface::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

}  // namespace zyl::host
