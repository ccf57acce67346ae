// One Qt application for a whole test process, on the offscreen platform
// without GLX; tests that make widgets call `ensure()` first. It goes when
// the process's tests end.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

namespace zyl::test {

class OffscreenApplication : public ::testing::Environment {
 public:
  static void ensure() {
    if (application) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_QPA_OFFSCREEN_NO_GLX", "1", 1);
    static int argc = 1;
    static char name[] = "zyl_qt_tests";
    static char* argv[] = {name, nullptr};
    application = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { application.reset(); }

 private:
  static inline std::unique_ptr<QApplication> application;
};

// gtest owns the environments it is given.
inline const auto* const kOffscreenEnvironment = ::testing::AddGlobalTestEnvironment(new OffscreenApplication);

}  // namespace zyl::test
