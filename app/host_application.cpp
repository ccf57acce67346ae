#include "app/host_application.hpp"

#include <QApplication>
#include <QMainWindow>

#include <cstdlib>
#include <memory>

#include "stream-host/service/host_service.hpp"
#include "stream-host/window/host_window_controller.hpp"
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
  QApplication::setApplicationName("ZYL Stream");
  const ui::QtMainQueue mainQueue;
  host::apply(host::storedAppearancePreference());

  std::shared_ptr<host::HostServiceApi> service = host::HostService::create();
  auto controller = std::make_unique<host::HostWindowController>(service, review);
  if (review) controller->isolateReviewActions();
  controller->window()->show();
  const int status = QApplication::exec();
  controller.reset();
  return status;
}

}  // namespace zyl::app
