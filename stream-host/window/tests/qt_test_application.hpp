#pragma once
// One QApplication for the window tests, on an Xvfb of the test process's
// own (so window tests run side by side), with the user's settings in a
// folder of the test's own and the Qt event loop as the main queue.
#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "stream-ui/view/qt_main_queue.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/xvfb_server.hpp"

// Readable QStrings in the tests' failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace zyl::host::test {

inline void useTestDisplay() {
  // Kept until the process ends: the application stays on it to the last.
  static const auto server = zyl::test::XvfbServer::start("1280x720x24");
  if (!server) throw std::runtime_error("Xvfb did not start for the window tests");
  ::setenv("DISPLAY", server->display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

inline QApplication& testApplication() {
  static zyl::test::TempFolder settings;
  static QApplication* application = nullptr;
  static std::unique_ptr<zyl::ui::QtMainQueue> mainQueue;
  if (!application) {
    useTestDisplay();
    ::setenv("XDG_CONFIG_HOME", settings.path().c_str(), 1);
    static int argc = 1;
    static char name[] = "zyl_host_window_tests";
    static char* argv[] = {name, nullptr};
    application = new QApplication(argc, argv);
    mainQueue = std::make_unique<zyl::ui::QtMainQueue>();
    // Before the main queue's own state goes, which exists from just now.
    // The application itself stays: Qt's own state is gone by then.
    std::atexit([] { mainQueue.reset(); });
  }
  return *application;
}

// Saves a screenshot where the build keeps the tests' artefacts.
inline void saveScreenshot(const QImage& image, const std::string& name) {
  std::filesystem::create_directories(ZYL_SCREENSHOT_DIR);
  image.save(QString::fromStdString(std::string(ZYL_SCREENSHOT_DIR) + "/" + name + ".png"));
}

}  // namespace zyl::host::test
