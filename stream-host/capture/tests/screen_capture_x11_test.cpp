// The whole path on a real X server: what is drawn on the screen is
// captured, encoded, and decoded again by libavcodec's own decoder.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/capture/tests/xvfb_test_display.hpp"
#include "platform/capture/x11_screen_source.hpp"
#include "stream-host/capture/screen_capture.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using Rgb = std::array<int, 3>;

// The test screen (1280×720) in four colours.
constexpr unsigned long kQuadrants[2][2] = {{0xff0000, 0x00ff00}, {0x0000ff, 0xffffff}};

Rgb screenColour(int x, int y) {
  const unsigned long rgb = kQuadrants[y < 360 ? 0 : 1][x < 640 ? 0 : 1];
  return {static_cast<int>(rgb >> 16 & 0xff), static_cast<int>(rgb >> 8 & 0xff), static_cast<int>(rgb & 0xff)};
}

struct AVFrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using DecodedFrame = std::unique_ptr<AVFrame, AVFrameFree>;

// The last picture of an H.264 Annex-B stream.
DecodedFrame decodeLast(const std::vector<std::vector<std::uint8_t>>& units) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(avcodec_alloc_context3(codec),
                                                                     [](AVCodecContext* c) { avcodec_free_context(&c); });
  if (avcodec_open2(context.get(), codec, nullptr) != 0) return nullptr;
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  DecodedFrame last;
  DecodedFrame frame(av_frame_alloc());
  const auto drain = [&] {
    while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
      last = std::move(frame);
      frame.reset(av_frame_alloc());
    }
  };
  for (const auto& unit : units) {
    if (av_new_packet(packet.get(), static_cast<int>(unit.size())) != 0) return nullptr;
    std::copy(unit.begin(), unit.end(), packet->data);
    avcodec_send_packet(context.get(), packet.get());
    av_packet_unref(packet.get());
    drain();
  }
  avcodec_send_packet(context.get(), nullptr);
  drain();
  return last;
}

// The average colour of an 8×8 block of a limited-range BT.709 4:2:0 picture.
Rgb blockColour(const AVFrame& frame, int x, int y) {
  double luma = 0, cb = 0, cr = 0;
  for (int row = y; row < y + 8; ++row)
    for (int column = x; column < x + 8; ++column) {
      luma += frame.data[0][row * frame.linesize[0] + column];
      cb += frame.data[1][row / 2 * frame.linesize[1] + column / 2];
      cr += frame.data[2][row / 2 * frame.linesize[2] + column / 2];
    }
  const double Y = (luma / 64 - 16) * 255 / 219;
  const double U = (cb / 64 - 128) * 255 / 224;
  const double V = (cr / 64 - 128) * 255 / 224;
  const auto channel = [](double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 255.0))); };
  return {channel(Y + 1.5748 * V), channel(Y - 0.1873 * U - 0.4681 * V), channel(Y + 1.8556 * U)};
}

class ScreenCaptureX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 2; ++column) x_.fill(x_.root(), column * 640, row * 360, 640, 360, kQuadrants[row][column]);
  }

  // Encoded frames of the first second or so of a capture.
  std::vector<std::vector<std::uint8_t>> capture(ScreenCapture::Settings settings) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<std::uint8_t>> units;
    settings.onFrame = [&](std::vector<std::uint8_t> bytes, std::uint64_t, bool) {
      std::lock_guard lock(mutex);
      units.push_back(std::move(bytes));
      arrived.notify_all();
    };
    auto audio = std::make_shared<platform::SyntheticAudioSystem>();
    ScreenCaptureSystem system;
    system.audio = audio;
    system.screen = platform::makeX11ScreenSource(audio);
    settings.source.displayID = system.screen->shareableContent(true).displays.at(0).displayID;
    const auto capture = ScreenCapture::create(std::move(settings), system);
    capture->start();
    {
      std::unique_lock lock(mutex);
      EXPECT_TRUE(arrived.wait_for(lock, 20s, [&] { return units.size() >= 5; }));
    }
    capture->stopAndWait();
    std::lock_guard lock(mutex);
    return units;
  }

  static ScreenCapture::Settings settings() {
    ScreenCapture::Settings settings;
    settings.fps = 30;
    settings.bitrateMbps = 8;
    settings.showCursor = false;
    settings.captureAudio = false;
    settings.source.title = "Desktop utama · 1280×720";
    settings.source.nativeWidth = 1280;
    settings.source.nativeHeight = 720;
    return settings;
  }

  test::XvfbTestDisplay x_;
};

void expectPicture(const AVFrame& frame, const std::function<Rgb(int, int)>& expected) {
  // Block centres away from the colour edges.
  const std::vector<std::pair<int, int>> blocks = {{24, 24}, {120, 56}, {240, 24}, {24, 140}, {120, 140}, {280, 160}};
  for (const auto& [x, y] : blocks) {
    const Rgb got = blockColour(frame, x, y);
    const Rgb want = expected(x + 4, y + 4);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 24) << "block " << x << "," << y << " component " << c;
  }
}

TEST_F(ScreenCaptureX11Test, TheDisplayComesBackThroughTheEncoder) {
  auto s = settings();
  s.width = 320;
  s.height = 180;
  const auto frame = decodeLast(capture(s));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 320);
  EXPECT_EQ(frame->height, 180);
  expectPicture(*frame, [](int x, int y) { return screenColour(x * 4, y * 4); });
}

TEST_F(ScreenCaptureX11Test, ARegionComesBackAsThatRegion) {
  auto s = settings();
  s.width = 320;
  s.height = 180;
  s.source.mode = StreamSourceMode::region;
  s.source.region = StreamRegion{480, 200, 640, 360};
  const auto frame = decodeLast(capture(s));
  ASSERT_TRUE(frame);
  expectPicture(*frame, [](int x, int y) { return screenColour(480 + x * 2, 200 + y * 2); });
}

}  // namespace
}  // namespace zyl::host
