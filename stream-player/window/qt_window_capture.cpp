// The window port's side of review captures: resizing a window and drawing
// its content into a PNG image.
#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QPixmap>

#include "stream-player/window/player_top_level.hpp"
#include "stream-player/window/qt_player_windows.hpp"

namespace zyl::player {

namespace {

// What a window shows: the view of a workspace window, the central widget
// of a main window, else the window itself.
QWidget* contentOf(QWidget* window) {
  if (auto* top = dynamic_cast<PlayerTopLevel*>(window)) return top->content();
  if (auto* main = qobject_cast<QMainWindow*>(window)) return main->centralWidget();
  return window;
}

}  // namespace

void QtPlayerWindows::performClose(const std::string& key) {
  if (QWidget* window = widget(key)) window->close();
}

void QtPlayerWindows::setContentSize(const std::string& key, WindowSize size) {
  if (QWidget* window = widget(key)) window->resize(size.width, size.height);
}

std::optional<std::string> QtPlayerWindows::capturePNG(const std::string& key) {
  QWidget* window = widget(key);
  QWidget* content = window ? contentOf(window) : nullptr;
  if (!content) return std::nullopt;
  // Pending layout and resize work first, so the image shows the window's
  // current size and state.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (QLayout* layout = window->layout()) layout->activate();
  if (QLayout* layout = content->layout()) layout->activate();
  const QPixmap image = content->grab();
  if (image.isNull()) return std::nullopt;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace zyl::player
