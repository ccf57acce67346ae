// One 1920×1080 display grab through MIT-SHM plus its conversion to NV12,
// per frame, through the X11 screen source. Needs an X server of at least
// that size in $DISPLAY, for example:
//   Xvfb :77 -screen 0 1920x1080x24 & DISPLAY=:77 ./screen_capture_bench
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/capture/x11_screen_source.hpp"

namespace {

using namespace zyl::platform;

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
