// The RandR display service against an Xvfb of the test's own: what it
// reads, the change watcher, and a server that goes away.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "platform/display/display_service.hpp"
#include "platform/display/fake_display_service.hpp"
#include "platform/display/x_connection.hpp"
#include "tests/support/xvfb_server.hpp"

namespace zyl::platform {
namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

class XrandrDisplays : public testing::Test {
 protected:
  void SetUp() override {
    server = test::XvfbServer::start("1280x800x24");
    ASSERT_TRUE(server) << "Xvfb did not start";
    service = xrandrDisplayService(server->display());
  }
  std::unique_ptr<test::XvfbServer> server;
  std::shared_ptr<DisplayService> service;
};

TEST_F(XrandrDisplays, ReadsTheVirtualScreen) {
  const auto all = service->displays();
  ASSERT_EQ(all.size(), 1u);
  const auto& screen = all.front();
  EXPECT_TRUE(screen.active);
  EXPECT_EQ(screen.bounds, (DisplayBounds{0, 0, 1280, 800}));
  EXPECT_EQ(screen.pixelsWide, 1280u);
  EXPECT_EQ(screen.pixelsHigh, 800u);
  EXPECT_EQ(screen.widthMillimetres, 0);  // Xvfb's output reports no physical size
  EXPECT_EQ(screen.rotation, 0);
  ASSERT_TRUE(screen.mode);
  EXPECT_EQ(screen.mode->width, 1280u);
  EXPECT_EQ(screen.mode->refreshRate, 0);  // no timings, so no refresh rate
  EXPECT_EQ(service->mainDisplay(), screen.id);
  EXPECT_EQ(service->display(screen.id), screen);
  EXPECT_FALSE(service->display(screen.id + 1000));
}

// Keeps the screen's pixel size (Xvfb allows no other) and gives it another
// physical size: RandR tells every client that the screen changed.
// A loaded machine can keep a fresh server from taking a client at once,
// so the connection is tried for as long as a server is given to start.
void touchScreen(const std::string& name, int widthMillimetres) {
  Display* display = nullptr;
  ASSERT_TRUE(eventually([&] { return (display = XOpenDisplay(name.c_str())) != nullptr; }, 10s))
      << "cannot connect to " << name;
  XRRSetScreenSize(display, DefaultRootWindow(display), 1280, 800, widthMillimetres, 200);
  XSync(display, False);
  XCloseDisplay(display);
}

TEST_F(XrandrDisplays, TheWatcherSeesEachReconfiguration) {
  std::atomic<int> changes{0};
  auto watch = service->watch([&] { ++changes; });
  ASSERT_TRUE(watch);
  EXPECT_EQ(changes, 0);
  // The watcher selects its events on its own thread: a change made before
  // that goes unseen, so the screen is changed again until one is seen.
  int width = 300;
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (changes == 0 && std::chrono::steady_clock::now() < until) {
    touchScreen(server->display(), width++);
    eventually([&] { return changes >= 1; }, 500ms);
  }
  ASSERT_GE(changes, 1) << "the watcher saw no reconfiguration";
  const int afterOne = changes;
  touchScreen(server->display(), width++);
  EXPECT_TRUE(eventually([&] { return changes > afterOne; }));

  watch.reset();
  const int stopped = changes;
  touchScreen(server->display(), width++);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(changes, stopped);
}

TEST_F(XrandrDisplays, ALostServerIsNoDisplaysAndAChange) {
  ASSERT_EQ(service->displays().size(), 1u);
  std::atomic<int> changes{0};
  auto watch = service->watch([&] { ++changes; });
  ASSERT_TRUE(watch);
  server->stop();
  // Another test's server must not take the number over meanwhile.
  const auto other = test::XvfbServer::start("640x480x24");
  ASSERT_TRUE(other);
  EXPECT_NE(other->display(), server->display());
  EXPECT_TRUE(eventually([&] { return changes >= 1; }));
  EXPECT_TRUE(service->displays().empty());
  EXPECT_FALSE(service->mainDisplay());
  watch.reset();  // the watcher, retrying to connect, stops promptly
}

// Xlib's default answer to a lost server is to end the process, so the
// closing runs in a child of its own.
TEST(XConnectionDeathTest, ClosingAfterTheServerWentAwayKeepsTheProcess) {
  EXPECT_EXIT(
      {
        auto server = test::XvfbServer::start("640x480x24");
        if (!server) std::exit(3);
        // An idle service: connected and read, then nothing until it closes.
        auto service = xrandrDisplayService(server->display());
        if (service->displays().size() != 1) std::exit(4);
        auto connection = XConnection::open(server->display());
        if (!connection) std::exit(5);
        server->stop();
        connection.reset();
        service.reset();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(XrandrDisplaysWithoutServer, NothingToReadOrWatch) {
  const auto service = xrandrDisplayService(":65000");
  EXPECT_TRUE(service->displays().empty());
  EXPECT_FALSE(service->mainDisplay());
  EXPECT_FALSE(service->watch([] {}));
}

TEST(FakeDisplays, WatchersHearChangesUntilTheyStop) {
  FakeDisplayService fake({FakeDisplayService::active(7, -1920, 0, 1920, 1080)});
  int changes = 0;
  auto watch = fake.watch([&] { ++changes; });
  fake.changed();
  EXPECT_EQ(changes, 1);
  watch.reset();
  fake.changed();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(fake.mainDisplay(), 7u);
  EXPECT_EQ(fake.display(7)->bounds.x, -1920);
}

}  // namespace
}  // namespace zyl::platform
