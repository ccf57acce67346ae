/*
 * Translates Qt's key, mouse and wheel events into calls on the mapper, and manages the pointer
 * grab that relative mode needs. The first show enters the window and takes the grab, at once or
 * when the window is exposed; while it lasts, each reported move is followed by a warp to the
 * centre, from which the next delta is measured. Losing focus, leaving, changing parent and
 * destruction all end in restoreCursor(), which undoes what grab() did.
 */
#include "stream-player/window/desktop_input_view.hpp"

#include <QCursor>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QWindow>
#include <utility>

namespace zyl::player {

namespace {

// Qt's buttons by the numbers the host knows; -1 for the rest.
int buttonNumber(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return 0;
    case Qt::RightButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::BackButton: return 3;
    case Qt::ForwardButton: return 4;
    default: return -1;
  }
}

constexpr double kNotch = 120;  // angle delta of one wheel notch, eighths of a degree

}  // namespace

DesktopInputView::DesktopInputView(DesktopInputMapper::Sink sink, QWidget* parent)
    : QWidget(parent), mapper_(std::move(sink)) {
  // Draws nothing: the video shows through.
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
}

DesktopInputView::~DesktopInputView() { restoreCursor(); }

// Can run repeatedly or before a grab exists: each flag and pointer is cleared as its part is
// undone, and a window still awaiting exposure loses its filter, so no grab follows later.
void DesktopInputView::restoreCursor() {
  if (auto window = std::exchange(awaitingExpose_, nullptr)) window->removeEventFilter(this);
  if (detached_) {
    releaseMouse();
    if (auto window = std::exchange(grabbed_, nullptr)) window->setMouseGrabEnabled(false);
    detached_ = false;
  }
  if (cursorHidden_) {
    // The override cursor belongs to the whole application, so it must be popped exactly once; at
    // shutdown the application object may already be gone.
    if (qGuiApp) QGuiApplication::restoreOverrideCursor();
    cursorHidden_ = false;
  }
}

bool DesktopInputView::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Keys typed here are the host's, not the application's shortcuts.
      event->accept();
      return true;
    case QEvent::ParentAboutToChange:
      restoreCursor();
      // A new parent can mean a new window, so the next show enters again.
      entered_ = false;
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

bool DesktopInputView::eventFilter(QObject* watched, QEvent* event) {
  // A pointer grab needs a mapped window, which it is once exposed.
  if (watched == awaitingExpose_ && event->type() == QEvent::Expose && awaitingExpose_->isExposed()) {
    auto window = std::exchange(awaitingExpose_, nullptr);
    window->removeEventFilter(this);
    grab(window);
  }
  return QWidget::eventFilter(watched, event);
}

// Tab belongs to the host too.
bool DesktopInputView::focusNextPrevChild(bool) { return false; }

void DesktopInputView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Hiding and showing in the same window does not enter again, since entered_ stays set until the
  // parent changes.
  if (!entered_) enterWindow();
}

void DesktopInputView::enterWindow() {
  entered_ = true;
  lastPosition_.reset();
  setFocus(Qt::OtherFocusReason);
  if (!mapper_.relative) return;
  QWindow* handle = window()->windowHandle();
  if (!handle) return;
  if (handle->isExposed()) {
    grab(handle);
  } else {
    awaitingExpose_ = handle;
    handle->installEventFilter(this);
  }
}

void DesktopInputView::grab(QWindow* handle) {
  // On failure detached_ stays false, and pointer() falls back to differences between global
  // positions.
  if (detached_ || !handle->setMouseGrabEnabled(true)) return;
  // Every pointer event of the grab comes to this view.
  grabMouse();
  grabbed_ = handle;
  detached_ = true;
  QGuiApplication::setOverrideCursor(Qt::BlankCursor);
  cursorHidden_ = true;
  recentre();
}

QPoint DesktopInputView::centre() const { return {width() / 2, height() / 2}; }

void DesktopInputView::recentre() { QCursor::setPos(screen(), mapToGlobal(centre())); }

DesktopInputMapper::Pointer DesktopInputView::pointer(const QMouseEvent& event) {
  DesktopInputMapper::Pointer pointer{{event.position().x(), event.position().y()},
                                      {static_cast<double>(width()), static_cast<double>(height())}};
  if (!mapper_.relative) return pointer;
  if (detached_) {
    // In an 800 by 600 view the centre is (400, 300), so an event at (407, 298) gives a delta of
    // (7, -2).
    const QPointF delta = event.position() - QPointF(centre());
    pointer.deltaX = delta.x();
    pointer.deltaY = delta.y();
    return pointer;
  }
  const QPointF global = event.globalPosition();
  // The first event after entering or leaving has nothing to compare with and sets no delta, so a
  // jump made outside the view is not sent as motion.
  if (lastPosition_) {
    pointer.deltaX = global.x() - lastPosition_->x();
    pointer.deltaY = global.y() - lastPosition_->y();
  }
  lastPosition_ = global;
  return pointer;
}

void DesktopInputView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Deltas are measured from the centre, which just moved.
  if (detached_) recentre();
}

void DesktopInputView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // Key and button releases may now go elsewhere, so the mapper is told to release here.
  restoreCursor();
  mapper_.release();
}

void DesktopInputView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  lastPosition_.reset();
  mapper_.release();
  restoreCursor();
}

void DesktopInputView::keyPressEvent(QKeyEvent* event) {
  mapper_.key(event->nativeScanCode(), true, event->isAutoRepeat());
  event->accept();
}

void DesktopInputView::keyReleaseEvent(QKeyEvent* event) {
  mapper_.key(event->nativeScanCode(), false, event->isAutoRepeat());
  event->accept();
}

void DesktopInputView::mousePressEvent(QMouseEvent* event) {
  mapper_.button(buttonNumber(event->button()), true, pointer(*event));
  // The press already carried its offset from the centre; warping now keeps the next move from
  // counting it again.
  if (detached_ && event->position().toPoint() != centre()) recentre();
  event->accept();
}

void DesktopInputView::mouseReleaseEvent(QMouseEvent* event) {
  // A release does not move the pointer.
  mapper_.button(buttonNumber(event->button()), false, {});
  event->accept();
}

void DesktopInputView::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  // The warp back to the centre shows up as a move of its own.
  if (detached_ && event->position().toPoint() == centre()) return;
  mapper_.move(pointer(*event));
  // Keeps the pointer off the screen edges, where motion would stop producing deltas.
  if (detached_) recentre();
}

void DesktopInputView::wheelEvent(QWheelEvent* event) {
  const QPoint pixels = event->pixelDelta();
  if (!pixels.isNull()) {
    mapper_.wheel(pixels.x(), pixels.y(), true);
  } else {
    const QPoint angle = event->angleDelta();
    // An angle of 120 gives 1 notch and 60 gives 0.5, so fine wheels pass fractions.
    mapper_.wheel(angle.x() / kNotch, angle.y() / kNotch, false);
  }
  event->accept();
}

}  // namespace zyl::player
