/*
 * Draws a ring of fading spokes and turns it with a timer that runs only while the widget is
 * visible and reduced motion is off. follow() decides this when the widget is shown or the client
 * environment changes, and hiding stops the timer. Each tick advances phase_, from which
 * paintEvent() works out every spoke's opacity.
 */
#include "stream-ui/look/spinner.hpp"

#include <QPainter>
#include <QTimerEvent>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/painted_dimming.hpp"

namespace zyl::ui {
namespace {

constexpr int kSpokes = 12;
// Twelve steps of 83 ms make 996 ms.
constexpr int kStepMilliseconds = 83;  // one turn a second

}  // namespace

int ZYLSpinner::sideFor(ZYLSpinnerSize size) {
  switch (size) {
    case ZYLSpinnerSize::small:
      return 16;
    case ZYLSpinnerSize::regular:
      return 20;
    case ZYLSpinnerSize::large:
      // The large size shares the return after the switch, so every path yields a value.
      break;
  }
  return 37;
}

ZYLSpinner::ZYLSpinner(ZYLSpinnerSize size, QColor tint, QWidget* parent) : QWidget(parent), tint_(tint) {
  setFixedSize(sideFor(size), sideFor(size));
  setAccessibleName("progress");
}

void ZYLSpinner::follow() {
  if (isVisible() && !clientEnvironment(this).reduceMotion) {
    if (!timer_.isActive()) timer_.start(kStepMilliseconds, this);
  } else {
    // phase_ is kept, so the ring later goes on from the same spoke.
    timer_.stop();
  }
  update();
}

void ZYLSpinner::showEvent(QShowEvent*) { follow(); }
void ZYLSpinner::hideEvent(QHideEvent*) { timer_.stop(); }

bool ZYLSpinner::event(QEvent* event) {
  if (event->type() == clientEnvironmentChangedEvent()) follow();
  return QWidget::event(event);
}

void ZYLSpinner::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) return QWidget::timerEvent(event);
  phase_ = (phase_ + 1) % kSpokes;
  update();
}

void ZYLSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(paintedDimming(*this));
  const qreal side = std::min(width(), height());
  painter.translate(width() / 2.0, height() / 2.0);
  const bool still = clientEnvironment(this).reduceMotion;
  QPen pen(tint_, std::max(1.5, side / 10), Qt::SolidLine, Qt::RoundCap);
  for (int spoke = 0; spoke < kSpokes; ++spoke) {
    // Adding kSpokes keeps the remainder from going negative: phase 2 and spoke 5 give 9.
    const int age = (phase_ - spoke + kSpokes) % kSpokes;
    QColor color = tint_;
    // Opacity falls from 1 at age 0 to 0.3125 at age 11; when still, all spokes are alike and show
    // no direction.
    color.setAlphaF(still ? 0.6f : 1.0f - 0.75f * static_cast<float>(age) / kSpokes);
    pen.setColor(color);
    painter.setPen(pen);
    // The round cap adds half the pen width, side / 20, so a spoke of side 20 ends at 9 + 1 = 10,
    // just at the edge.
    painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
    painter.rotate(360.0 / kSpokes);
  }
}

}  // namespace zyl::ui
