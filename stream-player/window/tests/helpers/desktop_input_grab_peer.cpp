// The input surface in relative mode in a real window on $DISPLAY (Qt on
// xcb): waits for the pointer grab, presses keys and moves the pointer
// through the XTest sink, then gives the focus to another window. Prints,
// one per line: "grab <detached> <cursorHidden> <blank cursor>", "record
// <JSON>" for each record handed on, "restored <detached> <cursorHidden>
// <override cursors left> <releases>", then for a second surface taken out
// of its window "removed <grabbed> <detached> <cursorHidden> <override
// cursors left>", and "end" when it ran through.
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "platform/input/input_sink.hpp"
#include "stream-player/window/desktop_input_capture.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::platform::Json;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

bool blankCursor() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor && cursor->shape() == Qt::BlankCursor;
}

int overrideCursors() {
  int count = 0;
  while (QGuiApplication::overrideCursor()) {
    QGuiApplication::restoreOverrideCursor();
    ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  auto features = zyl::player::DesktopExtensions::make({});
  int records = 0;
  int releases = 0;
  zyl::player::DesktopInputMapper::Sink sink{[&](zyl::player::DesktopExtensions&, const Json& record) {
                                               ++records;
                                               say("record " + record.dump());
                                             },
                                             [&](zyl::player::DesktopExtensions&) { ++releases; }};
  QWidget window;
  window.setGeometry(40, 40, 400, 300);
  const zyl::player::DesktopInputCapture capture{features, {1920, 1080}, true};
  auto view = capture.make(&window, sink);
  view->setGeometry(0, 0, 400, 300);
  window.show();
  window.activateWindow();
  if (!waitFor([&] { return view->detached() && window.isActiveWindow() && view->hasFocus(); })) {
    say("grab " + std::to_string(view->detached()) + " " + std::to_string(view->cursorHidden()) + " 0 (timed out)");
    return 1;
  }
  say("grab " + std::to_string(view->detached()) + " " + std::to_string(view->cursorHidden()) + " " +
      std::to_string(blankCursor()));

  auto xtest = zyl::platform::makeXTestInputSink();
  // A, keypad Enter, right Control, Return by the injector's key codes.
  for (std::uint16_t key : {0x00, 0x4C, 0x3E, 0x24}) {
    const int before = records;
    xtest->postKey(key, true);
    xtest->postKey(key, false);
    waitFor([&] { return records >= before + 2; });
  }

  const QPoint centre = view->mapToGlobal(QPoint(view->width() / 2, view->height() / 2));
  for (const QPoint step : {QPoint(30, -20), QPoint(-7, 12)}) {
    const int before = records;
    const QPoint to = centre + step;
    xtest->postMouse(zyl::platform::MouseEventType::moved, {double(to.x()), double(to.y())}, 0);
    waitFor([&] { return records > before; });
    // The warp back to the centre.
    waitFor([&] { return QCursor::pos() == centre; }, 2s);
  }

  QWidget other;
  other.setGeometry(500, 400, 200, 100);
  other.show();
  other.activateWindow();
  waitFor([&] { return other.isActiveWindow() && !view->detached(); });
  say("restored " + std::to_string(view->detached()) + " " + std::to_string(view->cursorHidden()) + " " +
      std::to_string(overrideCursors()) + " " + std::to_string(releases));

  // A second surface placed in the now active window grabs again, and gives
  // the cursor back when it is taken out of the window.
  auto placed = capture.make(&other, sink);
  placed->setGeometry(0, 0, 200, 100);
  placed->show();
  const bool grabbed = waitFor([&] { return placed->detached(); });
  placed->setParent(nullptr);
  say("removed " + std::to_string(grabbed) + " " + std::to_string(placed->detached()) + " " +
      std::to_string(placed->cursorHidden()) + " " + std::to_string(overrideCursors()));
  say("end");
  return 0;
}
