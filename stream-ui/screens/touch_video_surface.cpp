/*
 * Turns left-button mouse events into touch phases and hands them on as fractions of the drawn
 * picture. The flag pressed_ ties a gesture together: a press sets it, moves count while it is
 * set, and the release clears it. The format and stretch mode are kept here as well as in the base
 * class, since the base draws with them and forward() calculates with them.
 */
#include "stream-ui/screens/touch_video_surface.hpp"

#include <QMouseEvent>
#include <QRegion>

#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/screens/rules/streaming_session_rules.hpp"

namespace zyl::ui {

ZYLTouchVideoSurface::ZYLTouchVideoSurface(std::shared_ptr<ZYLVideoDisplay> display, ZYLVideoFormat format,
                                           bool stretch, SendTouch sendTouch, QWidget* parent)
    : ZYLVideoSurface(std::move(display), format, stretch, parent),
      format_(format),
      stretch_(stretch),
      sendTouch_(std::move(sendTouch)) {
  // The picture's own view takes no clicks: every one lands here.
  // A touch reaches it as the mouse events Qt makes of it.
  view().setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Updates both copies. Setting the format on the base alone would leave touches mapped to the old
// picture shape.
void ZYLTouchVideoSurface::setFormat(ZYLVideoFormat format) {
  format_ = format;
  ZYLVideoSurface::setFormat(format);
}

void ZYLTouchVideoSurface::setStretch(bool stretch) {
  stretch_ = stretch;
  ZYLVideoSurface::setStretch(stretch);
}

void ZYLTouchVideoSurface::mousePressEvent(QMouseEvent* event) {
  // A second left press during a gesture is not forwarded, so began is not repeated before ended.
  if (event->button() != Qt::LeftButton || pressed_) return QWidget::mousePressEvent(event);
  pressed_ = true;
  forward(core::ZYLRemoteTouchPhase::began, event->position());
  event->accept();
}

void ZYLTouchVideoSurface::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return QWidget::mouseMoveEvent(event);
  forward(core::ZYLRemoteTouchPhase::moved, event->position());
  event->accept();
}

void ZYLTouchVideoSurface::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
  // Cleared before the callback runs, so code called from there already finds the gesture closed.
  pressed_ = false;
  forward(core::ZYLRemoteTouchPhase::ended, event->position());
  event->accept();
}

void ZYLTouchVideoSurface::forward(core::ZYLRemoteTouchPhase phase, QPointF position) {
  // Without a callback the touch is dropped, but pressed_ is still tracked by the handlers. One
  // set in mid-gesture would therefore start with moved or ended.
  if (!sendTouch_) return;
  const auto point = normalizedTouch(position.x(), position.y(), width(), height(), format_, stretch_);
  if (point) sendTouch_(phase, point->x, point->y);
}

void ZYLTouchVideoSurface::resizeEvent(QResizeEvent* event) {
  ZYLVideoSurface::resizeEvent(event);
  applyMask();
}

void ZYLTouchVideoSurface::applyMask() {
  if (width() <= 0 || height() <= 0) return;
  // The curve is rounded to whole-pixel points. A mask limits mouse input as well as drawing, so
  // presses in the cut-off corners do not reach the surface.
  setMask(QRegion(continuousRoundedRect(QRectF(rect()), kCornerRadius).toFillPolygon().toPolygon()));
}

}  // namespace zyl::ui
