// The conversion of BGRA pictures (1920×1080 and 3840×2160) to NV12 on
// each conversion path this CPU has, beside libyuv's ARGBToNV12 on the same
// picture, and one display grab through MIT-SHM plus its conversion, per
// frame, through the X11 screen source. The grab needs an X server of at
// least 1920×1080 in $DISPLAY, for example:
//   Xvfb :77 -screen 0 1920x1080x24 & DISPLAY=:77 ./screen_capture_bench
#include <benchmark/benchmark.h>
#include <libyuv/convert_from_argb.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "bench/comparison.hpp"
#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/capture/impl/bgra_to_yuv.hpp"
#include "platform/capture/x11_screen_source.hpp"

namespace {

using namespace zyl::platform;

// Times one BGRA to NV12 conversion per iteration for each pairing of picture size and conversion
// path, against libyuv's conversion of an identical generated picture. Source and target are built
// before the timed loop, so their cost stays out of the figure. main registers these cases at run
// time, since the paths come from a query, and pairs each with the libyuv case of its size for
// runComparisons. The display grab registers itself statically, belongs to no comparison, and
// waits on a frame counter that the stream's handler raises under a mutex.
struct Size {
  const char* name;
  int width, height;
};
constexpr Size kSizes[] = {{"1080p", 1920, 1080}, {"2160p", 3840, 2160}};

// Desktop-like content: flat areas, gradients and text-sized detail.
std::vector<std::uint8_t> screenPicture(int width, int height) {
  // The cast comes first so that the whole product is taken in std::size_t: 3840 × 2160 × 4 is
  // 33,177,600 bytes.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4];
      // Scales to 0..254, since x stays below width: at width 1920, x = 1919 gives 489345 / 1920 =
      // 254.
      p[0] = static_cast<std::uint8_t>(x * 255 / width);
      // Cells 7 pixels wide and 5 high alternate between 230 and 40. At x = 7, y = 0 the parity is
      // 1 ^ 0, so 230; at x = 7, y = 5 it is 1 ^ 1, so 40.
      p[1] = static_cast<std::uint8_t>(((x / 7) ^ (y / 5)) & 1 ? 230 : 40);
      p[2] = static_cast<std::uint8_t>(y * 255 / height);
      p[3] = 0;
    }
  return pixels;
}

void convertOurs(benchmark::State& state, x11::ConversionPath path, Size size) {
  const auto source = screenPicture(size.width, size.height);
  const auto target = PixelBuffer::create(kPixelFormat420v, size.width, size.height);
  const x11::BgraPicture picture{source.data(), static_cast<std::size_t>(size.width) * 4, size.width, size.height};
  // Plane 0 takes the luma and plane 1 the interleaved chroma. The strides come from the buffer
  // rather than from the width, because rows may be padded.
  const x11::YuvPlanes planes{target.plane(0), target.stride(0), target.plane(1), target.stride(1)};
  for (auto _ : state) {
    x11::convertToNV12With(path, picture, planes, false);
    benchmark::DoNotOptimize(target.plane(0));
  }
}

void convertLibyuv(benchmark::State& state, Size size) {
  const auto source = screenPicture(size.width, size.height);
  const auto target = PixelBuffer::create(kPixelFormat420v, size.width, size.height);
  for (auto _ : state) {
    // libyuv names ARGB by its little-endian word, so in memory the bytes run B, G, R, A, the same
    // order that screenPicture writes.
    libyuv::ARGBToNV12(source.data(), size.width * 4, target.plane(0), static_cast<int>(target.stride(0)),
                       target.plane(1), static_cast<int>(target.stride(1)), size.width, size.height);
    benchmark::DoNotOptimize(target.plane(0));
  }
}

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
    // Read under the lock, so the wait needs a frame counted after this point: with seen = 5 it
    // ends at 6. Frames that arrive between two iterations do not satisfy it.
    const std::uint64_t seen = frames;
    arrived.wait(lock, [&] { return frames > seen; });
  }
  // The handler borrows mutex, arrived and frames, which are destroyed before the earlier declared
  // stream, so deliveries must have ended by then.
  stream->stop();
}
// The loop mostly sleeps, so its CPU time would say little about the time per frame.
BENCHMARK(GrabAndConvert1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::vector<zyl::bench::Comparison> comparisons;
  for (const Size& size : kSizes) {
    // Comparisons find results by name, so this string serves both the registration and the
    // pairing. Without UseRealTime the library adds no "/real_time" to it.
    const std::string anchor = std::string("libyuv_ARGBToNV12/") + size.name;
    benchmark::RegisterBenchmark(anchor.c_str(), convertLibyuv, size)->Unit(benchmark::kMicrosecond);
    // The scalar path only shows what the vector paths win.
    for (const x11::ConversionPath path : x11::availableConversionPaths()) {
      const std::string ours = "NV12/" + std::string(x11::conversionPathName(path)) + "/" + size.name;
      benchmark::RegisterBenchmark(ours.c_str(), convertOurs, path, size)->Unit(benchmark::kMicrosecond);
      comparisons.push_back({ours, anchor});
    }
  }
  return zyl::bench::runComparisons(argc, argv, comparisons);
}
