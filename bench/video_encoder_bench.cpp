// The host's video path on the CPU: encoding 1080p 'BGRA' captures through
// the encoder over libx264/libx265 (automatic tuning), the 'BGRA' to NV12
// conversion alone, and the 720p to 1080p spatial upscale.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "codec-preparation/pixel_transfer.hpp"
#include "stream-host/encoding/hardware_video_encoder.hpp"
#include "stream-host/encoding/metalfx_spatial_processor.hpp"

namespace {

using namespace zyl;
using Clock = std::chrono::steady_clock;

// A moving desktop-like picture: a gradient with a sliding bar.
platform::PixelBuffer capture(int width, int height, int index) {
  platform::PixelBuffer picture = platform::PixelBuffer::create(platform::kPixelFormatBGRA, width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.plane(0) + y * picture.stride(0);
    for (int x = 0; x < width; ++x) {
      const bool bar = ((x + index * 16) / 64) % 8 == 0;
      row[x * 4 + 0] = static_cast<std::uint8_t>(bar ? 240 : x / 8);
      row[x * 4 + 1] = static_cast<std::uint8_t>(bar ? 240 : y / 5);
      row[x * 4 + 2] = static_cast<std::uint8_t>(bar ? 240 : (x + y) / 12);
      row[x * 4 + 3] = 255;
    }
  }
  return picture;
}

void report(benchmark::State& state, std::vector<double> milliseconds) {
  if (milliseconds.empty()) return;
  std::sort(milliseconds.begin(), milliseconds.end());
  double sum = 0;
  for (const double ms : milliseconds) sum += ms;
  state.counters["mean_ms"] = sum / static_cast<double>(milliseconds.size());
  state.counters["p95_ms"] = milliseconds[std::min(milliseconds.size() - 1, milliseconds.size() * 95 / 100)];
}

// One frame at a time, as a live capture feeds it: submission to completion.
void encodeFrames(benchmark::State& state, host::StreamVideoCodec codec) {
  constexpr int kSources = 30;
  std::vector<platform::PixelBuffer> sources;
  for (int i = 0; i < kSources; ++i) sources.push_back(capture(1920, 1080, i));
  host::HardwareVideoEncoder::Settings settings;
  settings.width = 1920;
  settings.height = 1080;
  settings.fps = 60;
  settings.bitrateMbps = 20;
  settings.codec = codec;
  settings.inputPixelFormat = platform::kPixelFormatBGRA;
  settings.tuning = host::StreamEncoderTuning::automatic;
  std::size_t bytes = 0;
  settings.output = [&bytes](std::vector<std::uint8_t> frame, std::uint64_t, bool) { bytes += frame.size(); };
  host::HardwareVideoEncoder encoder(settings);

  std::mutex mutex;
  std::condition_variable done;
  bool complete = false;
  std::vector<double> milliseconds;
  std::int64_t index = 0;
  for (auto _ : state) {
    complete = false;
    const auto start = Clock::now();
    encoder.encode(sources[static_cast<std::size_t>(index % kSources)], platform::MediaTime{index, 60}, false, [&] {
      std::lock_guard lock(mutex);
      complete = true;
      done.notify_all();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return complete; });
    milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ++index;
  }
  encoder.invalidate();
  report(state, std::move(milliseconds));
  state.counters["kbit/frame"] = static_cast<double>(bytes) * 8 / 1000 / static_cast<double>(std::max<std::int64_t>(1, index));
}

void BM_Encode1080pFromBGRA_H264(benchmark::State& state) { encodeFrames(state, host::StreamVideoCodec::h264); }
void BM_Encode1080pFromBGRA_HEVC(benchmark::State& state) { encodeFrames(state, host::StreamVideoCodec::hevc); }

void BM_ConvertBGRAToNV12_1080p(benchmark::State& state) {
  const platform::PixelBuffer source = capture(1920, 1080, 0);
  const platform::PixelBuffer target = platform::PixelBuffer::create(platform::kPixelFormat420v, 1920, 1080);
  codec::PixelTransfer transfer;
  std::vector<double> milliseconds;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(transfer.transfer(source, target));
    milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  report(state, std::move(milliseconds));
}

void BM_Upscale720pTo1080p(benchmark::State& state) {
  const platform::PixelBuffer source = capture(1280, 720, 0);
  host::MetalFXSpatialProcessor processor(1280, 720, 1920, 1080, 4);
  std::mutex mutex;
  std::condition_variable done;
  bool complete = false;
  std::vector<double> milliseconds;
  for (auto _ : state) {
    complete = false;
    const auto start = Clock::now();
    const bool taken = processor.process(source, {}, [&](platform::PixelBuffer, platform::MediaTime,
                                                         host::MetalFXSpatialProcessor::Release release) {
      release();
      std::lock_guard lock(mutex);
      complete = true;
      done.notify_all();
    });
    if (!taken) {
      state.SkipWithError("frame refused");
      break;
    }
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return complete; });
    milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  report(state, std::move(milliseconds));
}

}  // namespace

BENCHMARK(BM_Encode1080pFromBGRA_H264)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
BENCHMARK(BM_Encode1080pFromBGRA_HEVC)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
BENCHMARK(BM_ConvertBGRAToNV12_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upscale720pTo1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
