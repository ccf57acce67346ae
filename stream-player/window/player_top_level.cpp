/*
 * Turns Qt's window events into hook calls. A close request reaches closeEvent(), which asks
 * shouldClose unless closeUnasked() started it, and reports closed once the close is accepted.
 * Hooks left empty are skipped.
 */
#include "stream-player/window/player_top_level.hpp"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace zyl::player {

PlayerTopLevel::PlayerTopLevel(std::string key, Hooks hooks) : key_(std::move(key)), hooks_(std::move(hooks)) {
  setObjectName(QString::fromStdString(key_));
  // Closing hides; the owner deletes the window once it is out of its table.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

// The old view is deleted on a later turn of the event loop, so it may ask for its own
// replacement. Null leaves the window empty.
void PlayerTopLevel::setContent(QWidget* content) {
  if (content_) content_->deleteLater();
  content_ = content;
  if (content_) layout()->addWidget(content_);
}

void PlayerTopLevel::closeUnasked() {
  unasked_ = true;
  close();
}

void PlayerTopLevel::closeEvent(QCloseEvent* event) {
  // Without a shouldClose hook the close is allowed.
  if (!unasked_ && hooks_.shouldClose && !hooks_.shouldClose()) {
    unasked_ = false;
    event->ignore();
    return;
  }
  event->accept();
  // A copy: the hook may detach this window.
  if (const auto closed = hooks_.closed) closed();
}

void PlayerTopLevel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  const auto* change = static_cast<QWindowStateChangeEvent*>(event);
  // Only the step into the minimised state counts: maximised to minimised reports, while a further
  // state change of a window already minimised does not.
  if (isMinimized() && !(change->oldState() & Qt::WindowMinimized) && hooks_.minimised) hooks_.minimised();
}

bool PlayerTopLevel::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::WindowActivate && hooks_.becameKey) hooks_.becameKey();
  if (event->type() == QEvent::WindowDeactivate && hooks_.resignedKey) hooks_.resignedKey();
  return handled;
}

}  // namespace zyl::player
