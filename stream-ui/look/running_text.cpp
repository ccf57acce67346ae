/*
 * Paints one line of text at an offset that the model derives from the monotonic clock. Changes of
 * text, font, activity and width reach the model through input(), and show and hide events start
 * and end its runs. The model calls changed() back, which starts or stops the tick timer. A tick
 * only asks for a repaint, so a late one makes the slide coarser but not slower.
 */
#include "stream-ui/look/running_text.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimerEvent>

#include <cmath>

#include "platform/clock.hpp"

namespace zyl::ui {
namespace {

constexpr int kTickMilliseconds = 16;

double measured(const std::string& text, const QFont& font) {
  return QFontMetricsF(font).horizontalAdvance(QString::fromStdString(text));
}

}  // namespace

ZYLRunningText::ZYLRunningText(std::string text, QFont font, QColor color, bool active, bool& completed,
                               QWidget* parent)
    : QWidget(parent), text_(std::move(text)), font_(std::move(font)), color_(color), active_(active),
      model_(completed, [this] { changed(); }) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  textWidth_ = measured(text_, font_);
  setAccessibleName(QString::fromStdString(text_));
  model_.update(input());
}

// Uses the stored textWidth_, so a caller that changes the text or font must measure again first.
ZYLRunningTextInput ZYLRunningText::input() const { return {text_, textWidth_, static_cast<double>(width()), active_}; }

void ZYLRunningText::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  // Measured now, so the run for this string works with its own width.
  textWidth_ = measured(text_, font_);
  setAccessibleName(QString::fromStdString(text_));
  model_.update(input());
  updateGeometry();
  update();
}

void ZYLRunningText::setFont(const QFont& font) {
  if (font == font_) return;
  font_ = font;
  textWidth_ = measured(text_, font_);
  model_.update(input());
  updateGeometry();
  update();
}

void ZYLRunningText::setColor(QColor color) {
  color_ = color;
  update();
}

void ZYLRunningText::setActive(bool active) {
  active_ = active;
  model_.update(input());
}

double ZYLRunningText::paintedOffset() const { return model_.offsetAt(platform::monotonicNow()); }

void ZYLRunningText::changed() {
  const bool sliding = model_.slidingAt(platform::monotonicNow());
  // Starting a QBasicTimer that already runs would restart its interval, hence the check.
  if (sliding && !timer_.isActive()) timer_.start(kTickMilliseconds, this);
  if (!sliding) timer_.stop();
  update();
}

void ZYLRunningText::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) {
    QWidget::timerEvent(event);
    return;
  }
  // The slide ends by the clock, so the first tick after its end stops the timer, and the update
  // below paints the final position.
  if (!model_.slidingAt(platform::monotonicNow())) timer_.stop();
  update();
}

QSize ZYLRunningText::sizeHint() const {
  // The strip takes the width it is given: a long text asks for none.
  const QFontMetricsF metrics(font_);
  return {0, static_cast<int>(std::ceil(metrics.height()))};
}

void ZYLRunningText::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The strip width is part of the model's key, so a resize in mid-slide starts again from zero
  // with a new pause.
  model_.update(input());
}

void ZYLRunningText::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_.shown(input());
}

void ZYLRunningText::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Stopped directly, without relying on the model to call changed().
  timer_.stop();
  model_.hidden();
}

void ZYLRunningText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setClipRect(rect());
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font_);
  painter.setPen(color_);
  const QFontMetricsF metrics(font_);
  // drawText takes the baseline, so the ascent as y puts the top of the line at the strip's top.
  painter.drawText(QPointF(paintedOffset(), metrics.ascent()), QString::fromStdString(text_));
}

}  // namespace zyl::ui
