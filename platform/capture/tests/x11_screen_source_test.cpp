#include "platform/capture/x11_screen_source.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/capture/impl/frame_scaler.hpp"
#include "platform/capture/tests/xvfb_test_display.hpp"

namespace zyl::platform {
namespace {

using x11::Placement;
using x11::placeSource;

// The first picture a stream delivers.
class FirstPicture {
 public:
  void take(const PixelBuffer& picture) {
    std::lock_guard lock(mutex_);
    if (picture_) return;
    // A copy: the stream reuses its pictures.
    picture_ = PixelBuffer::create(picture.format(), picture.width(), picture.height());
    for (int plane = 0; plane < picture.planeCount(); ++plane)
      std::memcpy(picture_.plane(plane), picture.plane(plane), picture.stride(plane) * picture.planeHeight(plane));
    ready_.notify_all();
  }
  PixelBuffer wait() {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, std::chrono::seconds(10), [&] { return static_cast<bool>(picture_); });
    return picture_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  PixelBuffer picture_;
};

// (r, g, b) of a BGRA pixel.
std::array<int, 3> rgbAt(const PixelBuffer& picture, int x, int y) {
  const std::uint8_t* p = picture.plane(0) + static_cast<std::size_t>(y) * picture.stride(0) + static_cast<std::size_t>(x) * 4;
  return {p[2], p[1], p[0]};
}

void expectColour(const PixelBuffer& picture, int x, int y, std::array<int, 3> rgb) {
  const auto got = rgbAt(picture, x, y);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], rgb[c], 6) << "at " << x << "," << y << " component " << c;
}

class X11ScreenSourceTest : public ::testing::Test {
 protected:
  test::XvfbTestDisplay x_;
  std::shared_ptr<ScreenSource> source_ = makeX11ScreenSource(std::make_shared<SyntheticAudioSystem>());

  PixelBuffer capture(const CaptureFilter& filter, CaptureConfiguration configuration) {
    configuration.showsCursor = false;
    auto stream = source_->makeStream(filter, configuration);
    FirstPicture first;
    stream->setScreenHandler([&](const PixelBuffer& picture, MediaTime) { first.take(picture); });
    stream->start();
    auto picture = first.wait();
    stream->stop();
    return picture;
  }
  std::uint32_t displayID() { return source_->shareableContent(false).displays.at(0).displayID; }
};

TEST_F(X11ScreenSourceTest, TheScreenIsOneMainDisplay) {
  EXPECT_TRUE(source_->permitted());
  const auto content = source_->shareableContent(false);
  ASSERT_EQ(content.displays.size(), 1u);
  EXPECT_EQ(content.displays[0].width, 1280);
  EXPECT_EQ(content.displays[0].height, 720);
  EXPECT_EQ(content.displays[0].bounds, (CaptureRect{0, 0, 1280, 720}));
  EXPECT_EQ(content.mainDisplayID, content.displays[0].displayID);
}

TEST_F(X11ScreenSourceTest, WindowsCarryTheirFrameTitleAndApplication) {
  const Window shown = x_.window(100, 50, 300, 200, 0x00ff00, "Notes · first", "zylnotes");
  const Window hidden = x_.window(10, 10, 200, 150, 0x0000ff, "Hidden", "zylnotes", false);
  const auto all = source_->shareableContent(false);
  const auto find = [](const ShareableContent& content, Window id) -> const CaptureWindow* {
    for (const auto& w : content.windows)
      if (w.windowID == id) return &w;
    return nullptr;
  };
  const auto* window = find(all, shown);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->frame, (CaptureRect{100, 50, 300, 200}));
  EXPECT_EQ(window->title, "Notes · first");
  EXPECT_TRUE(window->onScreen);
  ASSERT_TRUE(window->owningApplication.has_value());
  EXPECT_EQ(window->owningApplication->bundleIdentifier, "zylnotes");
  EXPECT_EQ(window->owningApplication->applicationName, "Zylnotes");
  ASSERT_NE(find(all, hidden), nullptr);
  EXPECT_FALSE(find(all, hidden)->onScreen);
  EXPECT_EQ(find(source_->shareableContent(true), hidden), nullptr);
  EXPECT_EQ(std::count_if(all.applications.begin(), all.applications.end(),
                          [](const auto& a) { return a.bundleIdentifier == "zylnotes"; }),
            1);
}

// Four quadrants of known colours on the root window come back in place,
// scaled to the stream's size; a region returns just that part.
TEST_F(X11ScreenSourceTest, DisplayAndRegionCaptureReturnWhatIsOnScreen) {
  x_.fill(x_.root(), 0, 0, 640, 360, 0xff0000);
  x_.fill(x_.root(), 640, 0, 640, 360, 0x00ff00);
  x_.fill(x_.root(), 0, 360, 640, 360, 0x0000ff);
  x_.fill(x_.root(), 640, 360, 640, 360, 0xffffff);
  CaptureConfiguration configuration;
  configuration.width = 640;
  configuration.height = 360;
  const auto whole = capture({CaptureFilter::Kind::display, displayID(), 0, {}}, configuration);
  ASSERT_TRUE(whole);
  expectColour(whole, 160, 90, {255, 0, 0});
  expectColour(whole, 480, 90, {0, 255, 0});
  expectColour(whole, 160, 270, {0, 0, 255});
  expectColour(whole, 480, 270, {255, 255, 255});

  configuration.sourceRect = CaptureRect{600, 300, 80, 120};
  configuration.width = 80;
  configuration.height = 120;
  const auto region = capture({CaptureFilter::Kind::display, displayID(), 0, {}}, configuration);
  ASSERT_TRUE(region);
  expectColour(region, 10, 10, {255, 0, 0});
  expectColour(region, 70, 10, {0, 255, 0});
  expectColour(region, 10, 110, {0, 0, 255});
  expectColour(region, 70, 110, {255, 255, 255});
}

TEST_F(X11ScreenSourceTest, AWindowIsCapturedFromItsOwnContents) {
  const Window window = x_.window(200, 200, 320, 180, 0x00ff00, "Green", "zylgreen");
  // Something on top of it does not show in the window's capture.
  x_.window(250, 250, 100, 100, 0xff0000, "Red", "zylred");
  CaptureConfiguration configuration;
  configuration.width = 320;
  configuration.height = 180;
  const auto picture = capture({CaptureFilter::Kind::window, 0, static_cast<std::uint32_t>(window), {}}, configuration);
  ASSERT_TRUE(picture);
  expectColour(picture, 100, 100, {0, 255, 0});
  expectColour(picture, 10, 10, {0, 255, 0});
}

TEST_F(X11ScreenSourceTest, AnApplicationIsItsWindowsOverBlack) {
  x_.fill(x_.root(), 0, 0, 1280, 720, 0xffffff);
  x_.window(0, 0, 640, 360, 0x0000ff, "One", "zylapp");
  x_.window(640, 360, 640, 360, 0x00ff00, "Two", "zylapp");
  x_.window(640, 0, 640, 360, 0xff0000, "Other", "zylother");
  CaptureConfiguration configuration;
  configuration.width = 1280;
  configuration.height = 720;
  const auto picture = capture({CaptureFilter::Kind::application, displayID(), 0, "zylapp"}, configuration);
  ASSERT_TRUE(picture);
  expectColour(picture, 100, 100, {0, 0, 255});
  expectColour(picture, 1000, 600, {0, 255, 0});
  expectColour(picture, 1000, 100, {0, 0, 0});  // another application's window
  expectColour(picture, 100, 600, {0, 0, 0});   // the desktop
}

TEST_F(X11ScreenSourceTest, PicturesComeInTheConfiguredFormat) {
  x_.fill(x_.root(), 0, 0, 1280, 720, 0xffffff);
  CaptureConfiguration configuration;
  configuration.width = 320;
  configuration.height = 180;
  configuration.pixelFormat = kPixelFormat420v;
  const auto picture = capture({CaptureFilter::Kind::display, displayID(), 0, {}}, configuration);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture.format(), kPixelFormat420v);
  EXPECT_NEAR(picture.plane(0)[90 * picture.stride(0) + 160], 235, 2);  // white, video range
  EXPECT_NEAR(picture.plane(1)[45 * picture.stride(1) + 160], 128, 2);
}

// A consumer that cannot take a picture gets none, and the first one once
// it can; a stream waiting for its consumer still stops at once.
TEST_F(X11ScreenSourceTest, NothingIsGrabbedUntilTheConsumerIsReady) {
  CaptureConfiguration configuration;
  configuration.width = 320;
  configuration.height = 180;
  for (const bool readyLater : {true, false}) {
    SCOPED_TRACE(readyLater ? "ready later" : "never ready");
    auto stream = source_->makeStream({CaptureFilter::Kind::display, displayID(), 0, {}}, configuration);
    std::atomic<bool> ready = false;
    std::atomic<int> early = 0;
    FirstPicture first;
    stream->setScreenHandler([&](const PixelBuffer& picture, MediaTime) {
      if (!ready) ++early;
      first.take(picture);
    });
    stream->setConsumerReady(false);
    stream->start();
    if (readyLater) {
      ready = true;
      stream->setConsumerReady(true);
      EXPECT_TRUE(first.wait());
    }
    stream->stop();
    EXPECT_EQ(early, 0);
  }
}

TEST_F(X11ScreenSourceTest, WithoutAnOutputDeviceThePictureComesWithoutSystemAudio) {
  auto audio = std::make_shared<SyntheticAudioSystem>();
  source_ = makeX11ScreenSource(audio);
  CaptureConfiguration configuration;
  configuration.width = 320;
  configuration.height = 180;
  configuration.capturesAudio = true;
  auto stream = source_->makeStream({CaptureFilter::Kind::display, displayID(), 0, {}}, configuration);
  std::atomic<int> blocks = 0;
  stream->addAudioOutput(CaptureOutputType::audio, [&](const PcmBlock&) { ++blocks; });
  FirstPicture first;
  stream->setScreenHandler([&](const PixelBuffer& picture, MediaTime) { first.take(picture); });
  ASSERT_NO_THROW(stream->start());
  EXPECT_TRUE(first.wait());
  EXPECT_EQ(audio->openCaptures(), 0u);
  stream->stop();
  EXPECT_EQ(blocks, 0);
}

TEST_F(X11ScreenSourceTest, AWindowThatGoesAwayStopsTheStreamOnce) {
  const Window window = x_.window(0, 0, 200, 100, 0x00ff00, "Short-lived", "zylshort");
  CaptureConfiguration configuration;
  configuration.width = 200;
  configuration.height = 100;
  auto stream = source_->makeStream({CaptureFilter::Kind::window, 0, static_cast<std::uint32_t>(window), {}},
                                    configuration);
  std::mutex mutex;
  std::condition_variable stopped;
  int stops = 0;
  stream->setStopHandler([&](const DomainError&) {
    std::lock_guard lock(mutex);
    ++stops;
    stopped.notify_all();
  });
  stream->start();
  x_.destroy(window);
  std::unique_lock lock(mutex);
  EXPECT_TRUE(stopped.wait_for(lock, std::chrono::seconds(10), [&] { return stops > 0; }));
  lock.unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stream->stop();
  EXPECT_EQ(stops, 1);
}

TEST(FramePlacement, FitStretchAndOneToOne) {
  struct Case {
    int w, h, tw, th;
    bool fit, preserve;
    Placement place;
  };
  const Case cases[] = {
      {1920, 1080, 1280, 720, true, true, {0, 0, 1280, 720}},
      {1920, 1200, 1920, 1080, true, true, {96, 0, 1728, 1080}},   // pillarboxed
      {1000, 100, 1000, 500, true, true, {0, 200, 1000, 100}},     // letterboxed
      {1920, 1200, 1920, 1080, true, false, {0, 0, 1920, 1080}},   // stretched
      {800, 600, 1920, 1080, false, true, {0, 0, 800, 600}},       // 1:1
      {2560, 1440, 1920, 1080, false, true, {0, 0, 1920, 1080}},   // 1:1, cropped
  };
  for (const auto& c : cases)
    EXPECT_EQ(placeSource(c.w, c.h, c.tw, c.th, c.fit, c.preserve), c.place) << c.w << "x" << c.h;
}

}  // namespace
}  // namespace zyl::platform
