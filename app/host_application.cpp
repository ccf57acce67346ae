#include "app/host_application.hpp"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "app/host_shell.hpp"
#include "app/version.hpp"
#include "stream-host/window/zyl_style.hpp"
#include "stream-ui/view/qt_main_queue.hpp"

namespace zyl::app {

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
