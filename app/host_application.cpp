#include "app/host_application.hpp"

#include <QApplication>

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
  return status;
}

}  // namespace zyl::app
