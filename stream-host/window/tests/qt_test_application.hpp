#pragma once
// One QApplication for the window tests, on an Xvfb of the test process's
// own (so window tests run side by side), with the Qt event loop as the main
// queue. Each test's settings are a folder of its own
// (fresh_settings_per_test.cpp).
#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "stream-ui/view/qt_main_queue.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/xvfb_server.hpp"

// Readable QStrings in the tests' failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace zyl::host::test {

inline void useTestDisplay() {
  const auto& server = zyl::test::XvfbServer::forProcess("1280x720x24");
  ::setenv("DISPLAY", server.display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

// Ends the application after the last test, while Qt's own state is still
// there: left to the process's exit, its X connection would break when the
// display's server stops, and Qt would exit from its own thread meanwhile.
class TestApplicationEnd : public ::testing::Environment {
 public:
  TestApplicationEnd(std::unique_ptr<QApplication>& application, std::unique_ptr<zyl::ui::QtMainQueue>& mainQueue)
      : application_(application), mainQueue_(mainQueue) {}
  void TearDown() override {
    mainQueue_.reset();
    application_.reset();
  }

 private:
  std::unique_ptr<QApplication>& application_;
  std::unique_ptr<zyl::ui::QtMainQueue>& mainQueue_;
};

inline QApplication& testApplication() {
  static std::unique_ptr<QApplication> application;
  static std::unique_ptr<zyl::ui::QtMainQueue> mainQueue;
  if (!application) {
    useTestDisplay();
    static int argc = 1;
    static char name[] = "zyl_host_window_tests";
    static char* argv[] = {name, nullptr};
    application = std::make_unique<QApplication>(argc, argv);
    mainQueue = std::make_unique<zyl::ui::QtMainQueue>();
    ::testing::AddGlobalTestEnvironment(new TestApplicationEnd(application, mainQueue));
  }
  return *application;
}

// Saves a screenshot where the build keeps the tests' artefacts.
inline void saveScreenshot(const QImage& image, const std::string& name) {
  std::filesystem::create_directories(ZYL_SCREENSHOT_DIR);
  image.save(QString::fromStdString(std::string(ZYL_SCREENSHOT_DIR) + "/" + name + ".png"));
}

}  // namespace zyl::host::test
