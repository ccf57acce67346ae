// The phone host's video encoder: ms per frame from encode() to its access
// unit (mean and p95), one frame at a time as a capture feeds it, at 720p
// and 1080p, 60 frames/s, 20 Mbit/s, H.264 and HEVC; frames of the stream
// size passed through, and portrait captures fitted between bars. The
// anchor is the bare encode session with the same settings, fed frames of
// the stream size. Then the Annex-B conversion of a 100 KB sample beside a
// plain copy of its bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bench/comparison.hpp"
#include "bench/encoded_frames.hpp"
#include "stream-core/device-media/annexb_access_unit.hpp"
#include "stream-core/device-media/video_encoder.hpp"

namespace {

using namespace zyl;
using Clock = std::chrono::steady_clock;
using bench::movingPicture;
using bench::reportFrameTimes;

constexpr int kSources = 30;
constexpr std::int64_t kFps = 60;
constexpr std::int64_t kBitrate = 20'000'000;

std::vector<platform::PixelBuffer> sources(int width, int height) {
  std::vector<platform::PixelBuffer> pictures;
  for (int index = 0; index < kSources; ++index) pictures.push_back(movingPicture(width, height, index));
  return pictures;
}

// One frame's answer, waited for before the next frame goes in.
class Answer {
 public:
  void arrived() {
    std::lock_guard lock(lock_);
    arrived_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [&] { return arrived_; });
    arrived_ = false;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool arrived_ = false;
};

core::ZYLVideoEncoderConfiguration configuration(core::ZYLVideoEncoderCodec codec, int width, int height) {
  core::ZYLVideoEncoderConfiguration c;
  c.codec = codec;
  c.width = width;
  c.height = height;
  c.framesPerSecond = kFps;
  c.bitrate = kBitrate;
  c.prioritizeEncodingSpeed = true;
  c.lowLatencyRateControl = core::ZYLVideoEncoder::recommendsLowLatencyRateControl(width, height);
  return c;
}

// Ours: `portrait` feeds captures of the turned size, fitted between bars.
void encodeOurs(benchmark::State& state, core::ZYLVideoEncoderCodec codec, int width, int height, bool portrait) {
  const auto pictures = portrait ? sources(height, width) : sources(width, height);
  Answer answer;
  core::ZYLVideoEncoder encoder(configuration(codec, width, height),
                                [&](std::vector<std::uint8_t>, std::uint64_t, bool) { answer.arrived(); });
  std::vector<double> milliseconds;
  std::int64_t index = 0;
  for (auto _ : state) {
    const core::ZYLVideoSample sample{pictures[static_cast<std::size_t>(index % kSources)],
                                      platform::MediaTime{index, static_cast<std::int32_t>(kFps)},
                                      platform::MediaTime{1, static_cast<std::int32_t>(kFps)}};
    const auto start = Clock::now();
    if (encoder.encode(sample, core::kImageOrientationUp, std::nullopt, false) != 0) {
      state.SkipWithError("encode failed");
      break;
    }
    answer.wait();
    milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ++index;
  }
  encoder.invalidate();
  reportFrameTimes(state, std::move(milliseconds));
}

// The anchor: the bare session with the encoder's settings and properties.
void encodeBare(benchmark::State& state, core::ZYLVideoEncoderCodec codec, int width, int height) {
  const auto pictures = sources(width, height);
  const core::ZYLVideoEncoderConfiguration c = configuration(codec, width, height);
  const core::ZYLCompressionProperties p = core::compressionProperties(c);
  codec::EncodeSessionSettings settings;
  settings.codec = codec == core::ZYLVideoEncoderCodec::hevc ? codec::EncodeCodec::hevc : codec::EncodeCodec::h264;
  settings.width = width;
  settings.height = height;
  if (!c.lowLatencyRateControl) settings.pixelFormat = platform::kPixelFormatBGRA;
  settings.hardwareChoice.requireHardwareAcceleration = true;
  settings.lowLatencyRateControl = c.lowLatencyRateControl;
  const auto session = codec::libavEncodeSessionFactory()(settings);
  session->setRealTime(p.realTime);
  session->setAllowFrameReordering(p.allowFrameReordering);
  session->setProfileLevel(p.profileLevel);
  session->setExpectedFrameRate(p.expectedFrameRate);
  session->setAverageBitRate(p.averageBitRate);
  session->setDataRateLimits(p.dataRateLimitBytes, p.dataRateLimitSeconds);
  session->setMaxKeyFrameInterval(p.maxKeyFrameInterval, p.maxKeyFrameIntervalSeconds);
  session->setColorDescription({1, 1, 1});
  if (p.maxFrameDelayCount) session->setMaxFrameDelayCount(*p.maxFrameDelayCount);
  if (p.prioritizeEncodingSpeedOverQuality)
    session->setPrioritizeEncodingSpeedOverQuality(*p.prioritizeEncodingSpeedOverQuality);
  if (session->prepareToEncodeFrames() != 0) {
    state.SkipWithError("prepare failed");
    return;
  }
  Answer answer;
  std::vector<double> milliseconds;
  std::int64_t index = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const std::int32_t status =
        session->encodeFrame(pictures[static_cast<std::size_t>(index % kSources)],
                             platform::MediaTime{index, static_cast<std::int32_t>(kFps)}, false,
                             [&](std::int32_t, const codec::EncodedSample*) { answer.arrived(); });
    if (status != 0) {
      state.SkipWithError("encode failed");
      break;
    }
    answer.wait();
    milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ++index;
  }
  session->invalidate();
  reportFrameTimes(state, std::move(milliseconds));
}

// 100 KB of length-prefixed units of about 1,400 bytes, as a key frame of a
// sliced 1080p stream brings them.
std::vector<std::uint8_t> lengthPrefixedSample() {
  constexpr std::size_t kTotal = 100 * 1024;
  constexpr std::size_t kUnit = 1400;
  std::vector<std::uint8_t> data;
  std::uint8_t fill = 1;
  while (data.size() < kTotal) {
    const std::size_t length = std::min(kUnit, kTotal - data.size() - 4);
    data.push_back(static_cast<std::uint8_t>(length >> 24));
    data.push_back(static_cast<std::uint8_t>(length >> 16));
    data.push_back(static_cast<std::uint8_t>(length >> 8));
    data.push_back(static_cast<std::uint8_t>(length));
    data.insert(data.end(), length, fill++);
  }
  return data;
}

void BM_AnnexB100KB(benchmark::State& state) {
  const std::vector<std::uint8_t> data = lengthPrefixedSample();
  const std::vector<std::uint8_t> sets(40, 0x67);
  for (auto _ : state) {
    auto unit = core::annexBAccessUnit(sets, data);
    benchmark::DoNotOptimize(unit);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_Copy100KB(benchmark::State& state) {
  const std::vector<std::uint8_t> data = lengthPrefixedSample();
  const std::vector<std::uint8_t> sets(40, 0x67);
  for (auto _ : state) {
    std::vector<std::uint8_t> unit;
    unit.reserve(sets.size() + data.size());
    unit.insert(unit.end(), sets.begin(), sets.end());
    unit.insert(unit.end(), data.begin(), data.end());
    benchmark::DoNotOptimize(unit);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

BENCHMARK(BM_AnnexB100KB)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Copy100KB)->Unit(benchmark::kNanosecond);

struct Shape {
  const char* name;
  core::ZYLVideoEncoderCodec codec;
  int width, height, frames;
};
constexpr Shape kShapes[] = {
    {"H264_720p", core::ZYLVideoEncoderCodec::h264, 1280, 720, 180},
    {"H264_1080p", core::ZYLVideoEncoderCodec::h264, 1920, 1080, 120},
    {"HEVC_720p", core::ZYLVideoEncoderCodec::hevc, 1280, 720, 120},
    {"HEVC_1080p", core::ZYLVideoEncoderCodec::hevc, 1920, 1080, 60},
};

std::string runName(const std::string& side, const Shape& shape) {
  return side + "/" + shape.name + "/iterations:" + std::to_string(shape.frames) + "/real_time";
}

}  // namespace

// Encoding runs on the session's threads: the summary compares the mean
// and p95 time from encode() to the access unit, not the caller's CPU.
int main(int argc, char** argv) {
  for (const Shape& shape : kShapes) {
    const auto add = [&](const std::string& side, auto function, auto... arguments) {
      benchmark::RegisterBenchmark((side + "/" + shape.name).c_str(), function, arguments...)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(shape.frames)
          ->UseRealTime();
    };
    add("passthrough", encodeOurs, shape.codec, shape.width, shape.height, false);
    add("portrait", encodeOurs, shape.codec, shape.width, shape.height, true);
    add("bare", encodeBare, shape.codec, shape.width, shape.height);
  }
  return zyl::bench::runComparisons(
      argc, argv, {{"BM_AnnexB100KB", "BM_Copy100KB"}}, [](const zyl::bench::MedianReporter& reporter) {
        std::printf("\nms per frame, encode() to access unit, medians of the repetitions\n");
        std::printf("%-11s %21s %21s %21s\n", "", "pass-through mean/p95", "portrait mean/p95", "bare session mean/p95");
        for (const Shape& shape : kShapes) {
          const auto pair = [&](const char* side) {
            return std::pair{reporter.medianCounter(runName(side, shape), "mean_ms"),
                             reporter.medianCounter(runName(side, shape), "p95_ms")};
          };
          const auto [passMean, passP95] = pair("passthrough");
          const auto [portraitMean, portraitP95] = pair("portrait");
          const auto [bareMean, bareP95] = pair("bare");
          std::printf("%-11s %10.2f / %8.2f %10.2f / %8.2f %10.2f / %8.2f\n", shape.name, passMean, passP95,
                      portraitMean, portraitP95, bareMean, bareP95);
        }
      });
}
