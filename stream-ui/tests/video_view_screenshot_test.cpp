// The view in a real window, in a second process: on the X server Xvfb (the
// GPU path, OpenGL through Mesa) and on Qt's offscreen platform (the CPU
// fallback). Each run saves a screenshot whose pixels are checked here.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <tuple>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/xvfb_server.hpp"

namespace zyl::ui {
namespace {

using namespace std::chrono_literals;

struct WindowRun {
  int status = -1;
  std::string renderer;
  std::vector<std::tuple<int, int, QColor>> expectations;
  QImage shot;
};

WindowRun showInWindow(const std::vector<std::string>& source, const std::string& gravity, const std::string& window,
                 const std::string& out, std::map<std::string, std::string> environment) {
  std::vector<std::string> arguments = source;
  arguments.insert(arguments.end(), {"--gravity", gravity, "--window", window, "--out", out});
  test::ChildProcess peer(ZYL_VIDEO_VIEW_PEER, arguments, environment);
  WindowRun run;
  for (auto line = peer.readLine(30s); line; line = peer.readLine(30s)) {
    std::istringstream words(*line);
    std::string word;
    words >> word;
    if (word == "renderer") words >> run.renderer;
    if (word == "expect") {
      int x, y, r, g, b;
      words >> x >> y >> r >> g >> b;
      run.expectations.emplace_back(x, y, QColor(r, g, b));
    }
  }
  run.status = peer.wait(30s).value_or(-1);
  run.shot.load(QString::fromStdString(out));
  return run;
}

::testing::AssertionResult near(const QImage& shot, int x, int y, const QColor& expected, int tolerance) {
  const QColor got = shot.pixelColor(x, y);
  if (std::abs(got.red() - expected.red()) <= tolerance && std::abs(got.green() - expected.green()) <= tolerance &&
      std::abs(got.blue() - expected.blue()) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << x << "," << y << ") is " << got.name().toStdString() << ", expected "
                                       << expected.name().toStdString();
}

const QColor kWhite(255, 255, 255), kYellow(255, 255, 0), kGreen(0, 255, 0), kMagenta(255, 0, 255),
    kBlue(0, 0, 255), kBlack(0, 0, 0);

// 128x72 bars of 16 pixels in a 320x240 window. Fit: 320x180 from y 30,
// 40 pixels a bar. Fill: 426.7x240 from x -53.3, 53.3 pixels a bar.
struct BarCase {
  const char* format;
  const char* gravity;
  std::vector<std::tuple<int, int, QColor>> pixels;
};
const std::vector<BarCase> kBarCases = {
    {"420v", "fit", {{20, 120, kWhite}, {60, 120, kYellow}, {180, 120, kMagenta}, {260, 120, kBlue},
                     {160, 10, kBlack}, {160, 232, kBlack}, {140, 35, kGreen}}},
    {"420v", "fill", {{5, 120, kYellow}, {150, 5, kGreen}, {150, 235, kGreen}, {314, 120, kBlue}}},
    {"x420", "fit", {{20, 120, kWhite}, {60, 120, kYellow}, {260, 120, kBlue}, {160, 10, kBlack}}},
    {"BGRA", "fill", {{5, 120, kYellow}, {150, 5, kGreen}, {314, 120, kBlue}}},
};

class VideoViewScreenshot : public ::testing::Test {
 protected:
  void checkBars(const std::map<std::string, std::string>& environment, const std::string& expectedRenderer) {
    for (const auto& c : kBarCases) {
      SCOPED_TRACE(std::string(c.format) + " " + c.gravity);
      const std::string out = (folder.path() / (std::string(c.format) + "-" + c.gravity + ".png")).string();
      const WindowRun run = showInWindow({"--pattern", c.format}, c.gravity, "320x240", out, environment);
      ASSERT_EQ(run.status, 0);
      EXPECT_EQ(run.renderer, expectedRenderer);
      ASSERT_EQ(run.shot.size(), QSize(320, 240));
      for (const auto& [x, y, colour] : c.pixels) EXPECT_TRUE(near(run.shot, x, y, colour, 12));
    }
  }

  // A decoded fixture frame (64x48, fitted into 400x240 with bars left and
  // right); the screenshot is kept for people to look at.
  void checkFixture(const std::map<std::string, std::string>& environment, const std::string& name) {
    const std::filesystem::path kept(ZYL_SCREENSHOT_DIR);
    std::filesystem::create_directories(kept);
    const std::string data = std::getenv("ZYL_TEST_DATA_DIR");
    // Drawn into the test's own folder, then kept: a run beside this one
    // keeps its own copy under the same name.
    const auto drawn = folder.path() / name;
    const WindowRun run = showInWindow({"--fixture", data + "/h264-64x48.aus", "2", "64", "48"}, "fit", "400x240",
                                 drawn.string(), environment);
    std::error_code ignored;
    std::filesystem::copy_file(drawn, kept / name, std::filesystem::copy_options::overwrite_existing, ignored);
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.shot.size(), QSize(400, 240));
    ASSERT_EQ(run.expectations.size(), 3u);
    for (const auto& [x, y, colour] : run.expectations) EXPECT_TRUE(near(run.shot, x, y, colour, 16));
    EXPECT_TRUE(near(run.shot, 20, 120, kBlack, 0)) << "bar left of the picture";
    EXPECT_TRUE(near(run.shot, 380, 120, kBlack, 0)) << "bar right of the picture";
    std::cout << "screenshot: " << (kept / name).string() << "\n";

    // A 10-bit HDR fixture ('x420') filling the window.
    const WindowRun wide = showInWindow({"--fixture", data + "/hevc-64x64-10bit.aus", "3", "64", "64", "hdr"}, "fill",
                                  "400x240", (folder.path() / "hevc.png").string(), environment);
    ASSERT_EQ(wide.status, 0);
    for (const auto& [x, y, colour] : wide.expectations) EXPECT_TRUE(near(wide.shot, x, y, colour, 16));
  }

  test::TempFolder folder;
};

TEST_F(VideoViewScreenshot, OnAnXServerTheGpuDrawsTestPatternAndDecodedFrame) {
  const auto xvfb = test::XvfbServer::start("640x480x24");
  if (!xvfb) GTEST_SKIP() << "Xvfb is not installed";
  // The X11 platform's session bus and Mesa's unloaded driver leave blocks that are not ours,
  // and leak checking trips over Mesa's render threads: the window process runs without it.
  const std::map<std::string, std::string> environment = {
      {"DISPLAY", xvfb->display()}, {"QT_QPA_PLATFORM", "xcb"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  checkBars(environment, "gpu");
  checkFixture(environment, "video-view-gpu.png");
}

TEST_F(VideoViewScreenshot, OnTheOffscreenPlatformTheCpuFallbackDrawsThem) {
  const std::map<std::string, std::string> environment = {{"QT_QPA_PLATFORM", "offscreen"},
                                                          {"QT_QPA_OFFSCREEN_NO_GLX", "1"}};
  checkBars(environment, "cpu");
  checkFixture(environment, "video-view-cpu.png");
}

}  // namespace
}  // namespace zyl::ui
