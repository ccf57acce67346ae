// The conversion of a 1920×1080 BGRA picture to NV12, beside libyuv's
// ARGBToNV12 on the same picture, and one display grab through MIT-SHM plus
// its conversion, per frame, through the X11 screen source. The grab needs
// an X server of at least that size in $DISPLAY, for example:
//   Xvfb :77 -screen 0 1920x1080x24 & DISPLAY=:77 ./screen_capture_bench
#include <benchmark/benchmark.h>
#include <libyuv/convert_from_argb.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "bench/comparison.hpp"
#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/capture/impl/frame_scaler.hpp"
#include "platform/capture/x11_screen_source.hpp"

namespace {

using namespace zyl::platform;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Desktop-like content: flat areas, gradients and text-sized detail.
std::vector<std::uint8_t> screenPicture() {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4];
      p[0] = static_cast<std::uint8_t>(x * 255 / kWidth);
      p[1] = static_cast<std::uint8_t>(((x / 7) ^ (y / 5)) & 1 ? 230 : 40);
      p[2] = static_cast<std::uint8_t>(y * 255 / kHeight);
      p[3] = 0;
    }
  return pixels;
}

void ConvertNV12_1080p(benchmark::State& state) {
  const auto source = screenPicture();
  const auto target = PixelBuffer::create(kPixelFormat420v, kWidth, kHeight);
  x11::FrameScaler scaler;
  const CaptureConfiguration layout;
  for (auto _ : state) {
    scaler.draw(source.data(), kWidth, kHeight, kWidth * 4, layout, target);
    benchmark::DoNotOptimize(target.plane(0));
  }
}
BENCHMARK(ConvertNV12_1080p)->Unit(benchmark::kMicrosecond);

void LibyuvARGBToNV12_1080p(benchmark::State& state) {
  const auto source = screenPicture();
  const auto target = PixelBuffer::create(kPixelFormat420v, kWidth, kHeight);
  for (auto _ : state) {
    libyuv::ARGBToNV12(source.data(), kWidth * 4, target.plane(0), static_cast<int>(target.stride(0)),
                       target.plane(1), static_cast<int>(target.stride(1)), kWidth, kHeight);
    benchmark::DoNotOptimize(target.plane(0));
  }
}
BENCHMARK(LibyuvARGBToNV12_1080p)->Unit(benchmark::kMicrosecond);

void GrabAndConvert1080p(benchmark::State& state) {
  auto source = makeX11ScreenSource(std::make_shared<SyntheticAudioSystem>());
  if (!source->permitted()) {
    state.SkipWithError("no X display in $DISPLAY");
    return;
  }
  const auto content = source->shareableContent(false);
  CaptureConfiguration configuration;
  configuration.width = 1920;
  configuration.height = 1080;
  configuration.pixelFormat = kPixelFormat420v;
  configuration.minimumFrameInterval = {1, 100'000};  // as fast as it goes
  configuration.showsCursor = false;
  auto stream = source->makeStream({CaptureFilter::Kind::display, content.displays.at(0).displayID, 0, {}},
                                   configuration);
  std::mutex mutex;
  std::condition_variable arrived;
  std::uint64_t frames = 0;
  stream->setScreenHandler([&](const PixelBuffer&, MediaTime) {
    std::lock_guard lock(mutex);
    ++frames;
    arrived.notify_all();
  });
  stream->start();
  for (auto _ : state) {
    std::unique_lock lock(mutex);
    const std::uint64_t seen = frames;
    arrived.wait(lock, [&] { return frames > seen; });
  }
  stream->stop();
}
BENCHMARK(GrabAndConvert1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return zyl::bench::runComparisons(argc, argv, {{"ConvertNV12_1080p", "LibyuvARGBToNV12_1080p"}});
}
