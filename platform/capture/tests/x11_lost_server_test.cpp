// A capture on an X server of its own that goes away: the stream stops
// with an error and the process lives on (Xlib's default handler would
// exit it, ending this test binary).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/capture/x11_screen_source.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/xvfb_server.hpp"

namespace zyl::platform {
namespace {

using namespace std::chrono_literals;

class StreamEvents {
 public:
  void frame() {
    std::lock_guard lock(mutex_);
    ++frames_;
    changed_.notify_all();
  }
  void stopped(const DomainError& error) {
    std::lock_guard lock(mutex_);
    stops_.push_back(error);
    changed_.notify_all();
  }
  // Generous waits: a sanitized build on a busy machine is slow to notice.
  bool waitForFrame() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return frames_ > 0; });
  }
  bool waitForStop() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return !stops_.empty(); });
  }
  std::vector<DomainError> stops() {
    std::lock_guard lock(mutex_);
    return stops_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int frames_ = 0;
  std::vector<DomainError> stops_;
};

TEST(X11LostServer, EndsTheStreamNotTheProcess) {
  auto server = test::XvfbServer::start("640x480x24");
  ASSERT_TRUE(server) << "Xvfb did not start";
  test::ScopedEnvironment display("DISPLAY", server->display());
  const auto source = makeX11ScreenSource(std::make_shared<SyntheticAudioSystem>());
  const auto content = source->shareableContent(false);
  ASSERT_FALSE(content.displays.empty());

  CaptureConfiguration configuration;
  configuration.width = 320;
  configuration.height = 240;
  configuration.pixelFormat = kPixelFormat420v;
  auto stream = source->makeStream({CaptureFilter::Kind::display, content.displays[0].displayID, 0, {}}, configuration);
  StreamEvents events;
  stream->setScreenHandler([&](const PixelBuffer&, MediaTime) { events.frame(); });
  stream->setStopHandler([&](const DomainError& error) { events.stopped(error); });
  stream->start();
  ASSERT_TRUE(events.waitForFrame());

  server->stop();
  ASSERT_TRUE(events.waitForStop());
  stream->stop();
  const auto stops = events.stops();
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0], (DomainError{kX11ScreenSourceDomain, 1, "The X display connection was lost"}));
  // Nothing is asked of the display number afterwards: a test running beside
  // this one may already have started its own server on it.
}

}  // namespace
}  // namespace zyl::platform
