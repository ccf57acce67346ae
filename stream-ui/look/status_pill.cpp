/*
 * Draws a receiver's state as a tinted capsule holding a dot and one line of text. rebuild() turns
 * the state, label, compact flag and text size into look_, and sizing and painting work from
 * look_, so a changed input shows only after another rebuild(). The constructor, setState() and
 * the environment-changed event each call it.
 */
#include "stream-ui/look/status_pill.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"

namespace zyl::ui {

ZYLStatusPill::ZYLStatusPill(ZYLReceiverState state, std::optional<std::string> label, bool compact, QWidget* parent)
    : QWidget(parent), state_(state), label_(std::move(label)), compact_(compact) {
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  // Fills look_ before a size hint or a paint reads it.
  rebuild();
}

void ZYLStatusPill::setState(ZYLReceiverState state, std::optional<std::string> label) {
  state_ = state;
  label_ = std::move(label);
  rebuild();
}

void ZYLStatusPill::rebuild() {
  look_ = statusPillLook(state_, label_, compact_, clientEnvironment(this).textSize);
  setFixedHeight(static_cast<int>(look_.height));
  setAccessibleName(QString::fromStdString(look_.text));
  // The hint depends on the text, so the layout has to ask for it again.
  updateGeometry();
  update();
}

bool ZYLStatusPill::event(QEvent* event) {
  if (event->type() == clientEnvironmentChangedEvent()) rebuild();
  return QWidget::event(event);
}

QSize ZYLStatusPill::sizeHint() const {
  const QFontMetricsF metrics(qtFont(look_.font));
  const qreal width = 2 * look_.horizontalPadding + look_.dotSize + look_.spacing +
                      metrics.horizontalAdvance(QString::fromStdString(look_.text));
  // Rounded up, so that textRect() at this width is no narrower than the text.
  return {static_cast<int>(std::ceil(width)), static_cast<int>(look_.height)};
}

QSize ZYLStatusPill::minimumSizeHint() const {
  // Room for the dot and both paddings alone, for example 2 * 12 + 8 = 32 when compact; textRect()
  // is then clamped to zero width.
  return {static_cast<int>(std::ceil(2 * look_.horizontalPadding + look_.dotSize)), static_cast<int>(look_.height)};
}

QRectF ZYLStatusPill::textRect() const {
  const qreal left = look_.horizontalPadding + look_.dotSize + look_.spacing;
  return {left, 0, std::max(0.0, width() - left - look_.horizontalPadding), static_cast<qreal>(height())};
}

QString ZYLStatusPill::shownText() const {
  const QFontMetricsF metrics(qtFont(look_.font));
  return metrics.elidedText(QString::fromStdString(look_.text), Qt::ElideRight, textRect().width());
}

void ZYLStatusPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  painter.fillPath(continuousCapsule(bounds), qtColor(look_.color.withOpacity(kStatusPillTintOpacity)));
  const QColor color = qtColor(look_.color);
  const QRectF dot(look_.horizontalPadding, (bounds.height() - look_.dotSize) / 2, look_.dotSize, look_.dotSize);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(dot);
  painter.setPen(color);
  painter.setFont(qtFont(look_.font));
  painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

}  // namespace zyl::ui
