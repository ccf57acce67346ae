#include "stream-player/window/session_key_filter.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <cctype>

namespace zyl::player {

namespace {

// The unmodified character of a key code: letters lower case, other
// printable ASCII as it is, anything else none.
std::string charactersOf(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
  if (key >= 0x20 && key < 0x7f) return std::string(1, static_cast<char>(std::tolower(key)));
  return {};
}

}  // namespace

SessionKeyFilter::SessionKeyFilter(KeyWindow keyWindow, Deliver deliver)
    : keyWindow_(std::move(keyWindow)), deliver_(std::move(deliver)) {
  if (auto* application = QCoreApplication::instance()) application->installEventFilter(this);
}

SessionKeyFilter::~SessionKeyFilter() {
  if (auto* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

PlayerKeyEvent SessionKeyFilter::read(const QKeyEvent& event, std::string keyWindow, bool applicationActive) {
  PlayerKeyEvent read;
  read.applicationActive = applicationActive;
  read.keyWindow = std::move(keyWindow);
  read.characters = charactersOf(event.key());
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  read.shift = modifiers.testFlag(Qt::ShiftModifier);
  read.control = modifiers.testFlag(Qt::ControlModifier);
  read.option = modifiers.testFlag(Qt::AltModifier);
  read.command = modifiers.testFlag(Qt::MetaModifier);
  return read;
}

// A press not taken is seen again on its way up the widgets; the answer is
// the same each time, so it passes on unchanged.
bool SessionKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !deliver_) return QObject::eventFilter(watched, event);
  const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
  return deliver_(read(*static_cast<QKeyEvent*>(event), keyWindow_ ? keyWindow_() : std::string(), active));
}

}  // namespace zyl::player
