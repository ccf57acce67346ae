/*
 * Places top-level windows and keeps their geometry in the defaults. A saved frame may come from
 * another screen layout, so clampToScreen is what brings a restored window back into view.
 */
#include "stream-player/window/window_frames.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "platform/log.hpp"

namespace zyl::player::WindowFrames {

namespace {

// A window whose centre lies off every screen falls back to the primary one; the result is null
// when there is none.
QScreen* screenOf(const QWidget& window) {
  if (QScreen* screen = QGuiApplication::screenAt(window.geometry().center())) return screen;
  return QGuiApplication::primaryScreen();
}

}  // namespace

void centre(QWidget& window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window.geometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.setGeometry(frame);
}

void restore(QWidget& window, const platform::UserDefaults& defaults, const std::string& name) {
  std::optional<std::string> saved;
  try {
    saved = defaults.string(name);
  } catch (const std::exception& error) {
    platform::log::notice("player", "saved frame " + name + " unreadable: " + error.what());
  }
  // An unreadable value ends here like a missing one: the window keeps its frame.
  if (!saved) return;
  const QByteArray geometry = QByteArray::fromBase64(QByteArray::fromStdString(*saved));
  if (!window.restoreGeometry(geometry)) platform::log::notice("player", "saved frame " + name + " ignored");
}

void save(const QWidget& window, platform::UserDefaults& defaults, const std::string& name) {
  defaults.set(name, window.saveGeometry().toBase64().toStdString());
}

void clampToScreen(QWidget& window) {
  const QScreen* screen = screenOf(window);
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  QRect frame = window.geometry();
  frame.setWidth(std::min(frame.width(), available.width()));
  frame.setHeight(std::min(frame.height(), available.height()));
  // The size is reduced first, or the upper bound could fall below the lower, which std::clamp
  // does not allow. QRect's right() is left + width - 1, hence the + 1: with 1280 available from
  // 0, a 900 wide frame may start at 380 at most.
  frame.moveLeft(std::clamp(frame.left(), available.left(), available.right() + 1 - frame.width()));
  frame.moveTop(std::clamp(frame.top(), available.top(), available.bottom() + 1 - frame.height()));
  window.setGeometry(frame);
}

}  // namespace zyl::player::WindowFrames
