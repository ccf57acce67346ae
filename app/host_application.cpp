#include "app/host_application.hpp"

#include <QApplication>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <latch>
#include <memory>

#include "app/host_shell.hpp"
#include "app/version.hpp"
#include "stream-host/window/zyl_style.hpp"
#include "stream-ui/view/qt_main_queue.hpp"

namespace zyl::app {
namespace {

// Qt paints large fills on its global thread pool. A pool thread that ends
// when idle is started again on the next such paint, and a new Qt thread
// needs a descriptor for its event loop: out of descriptors that ends the
// process. So the pool's two threads start now and stay.
void keepPaintThreads() {
  constexpr int kThreads = 2;
  auto* pool = QThreadPool::globalInstance();
  pool->setMaxThreadCount(kThreads);
  pool->setExpiryTimeout(-1);
  const auto started = std::make_shared<std::latch>(kThreads);
  for (int i = 0; i < kThreads; ++i) pool->start([started] { started->arrive_and_wait(); });
}

}  // namespace

int runHostApplication(int argc, char** argv, bool review, std::string& err) {
  if (!xDisplayReachable()) {
    err += "zyl-stream: no X display is reachable (set DISPLAY or start an X server)\n";
    return 1;
  }
  // The X display it was just told about, whatever else is set.
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  QApplication application(argc, argv);
  QApplication::setApplicationName(kProductName);
  QApplication::setApplicationVersion(kVersion);
  // The shell decides when to quit: after the host has shut down.
  QApplication::setQuitOnLastWindowClosed(false);
  keepPaintThreads();
  const ui::QtMainQueue mainQueue;
  host::apply(host::storedAppearancePreference());

  int status = 0;
  {
    HostShell shell(review);
    shell.open();
    status = QApplication::exec();
  }
  // The host is down. A codec check still running in the background is not
  // waited for, as no platform waits for it at exit: its inventory file is
  // written whole or not at all.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace zyl::app
