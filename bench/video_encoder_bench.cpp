// The host's video path on the CPU: encoding 1080p 'BGRA' captures through
// the encoder over libx264/libx265 (automatic tuning), encoding 1080p NV12
// as the capture delivers it beside bare libavcodec with the same settings,
// the 'BGRA' to NV12 conversion alone, and the 720p to 1080p spatial upscale.
#include <benchmark/benchmark.h>
#include <sched.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "bench/comparison.hpp"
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

// The capture's NV12 pictures of `capture`'s content.
std::vector<platform::PixelBuffer> nv12Sources() {
  std::vector<platform::PixelBuffer> sources;
  codec::PixelTransfer transfer;
  for (int i = 0; i < 30; ++i) {
    sources.push_back(platform::PixelBuffer::create(platform::kPixelFormat420v, 1920, 1080));
    transfer.transfer(capture(1920, 1080, i), sources.back());
  }
  return sources;
}

// Ours: the encoder in real time (lowest-latency tuning), fed NV12.
void BM_EncodeNV12_1080p_Ours(benchmark::State& state) {
  const auto sources = nv12Sources();
  host::HardwareVideoEncoder::Settings settings;
  settings.width = 1920;
  settings.height = 1080;
  settings.fps = 60;
  settings.bitrateMbps = 20;
  settings.tuning = host::StreamEncoderTuning::automatic;
  settings.output = [](std::vector<std::uint8_t>, std::uint64_t, bool) {};
  host::HardwareVideoEncoder encoder(settings);
  std::mutex mutex;
  std::condition_variable done;
  bool complete = false;
  std::vector<double> milliseconds;
  std::int64_t index = 0;
  for (auto _ : state) {
    complete = false;
    const auto start = Clock::now();
    encoder.encode(sources[static_cast<std::size_t>(index % 30)], platform::MediaTime{index, 60}, false, [&] {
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
}

// The anchor: libavcodec's libx264 opened by hand with the settings ours
// gives it, encoding the same pictures in place.
void BM_EncodeNV12_1080p_BareLibavcodec(benchmark::State& state) {
  const auto sources = nv12Sources();
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = 1920;
  context->height = 1080;
  context->pix_fmt = AV_PIX_FMT_NV12;
  context->time_base = AVRational{1, 1'000'000};
  context->framerate = AVRational{60, 1};
  context->max_b_frames = 0;
  context->bit_rate = 20'000'000;
  context->rc_buffer_size = 20'000'000 * 8 / 60;
  context->rc_max_rate = 20'000'000;
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  sched_getaffinity(0, sizeof cpus, &cpus);
  context->thread_count = std::clamp(CPU_COUNT(&cpus), 1, 4);
  context->thread_type = FF_THREAD_SLICE;
  av_opt_set(context->priv_data, "preset", "superfast", 0);
  av_opt_set(context->priv_data, "tune", "zerolatency", 0);
  av_opt_set(context->priv_data, "x264-params", "rc-lookahead=0", 0);
  if (avcodec_open2(context, codec, nullptr) < 0) {
    state.SkipWithError("libx264 cannot be opened");
    avcodec_free_context(&context);
    return;
  }
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  std::vector<double> milliseconds;
  std::int64_t index = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto& source = sources[static_cast<std::size_t>(index % 30)];
    frame->format = AV_PIX_FMT_NV12;
    frame->width = 1920;
    frame->height = 1080;
    for (int plane = 0; plane < 2; ++plane) {
      frame->data[plane] = source.plane(plane);
      frame->linesize[plane] = static_cast<int>(source.stride(plane));
    }
    frame->pts = index * 16'667;
    avcodec_send_frame(context, frame);
    while (avcodec_receive_packet(context, packet) == 0) av_packet_unref(packet);
    milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ++index;
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  report(state, std::move(milliseconds));
}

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
BENCHMARK(BM_EncodeNV12_1080p_Ours)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
BENCHMARK(BM_EncodeNV12_1080p_BareLibavcodec)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();

// Encoding runs on the encoders' threads: the table compares the mean time
// from submission to output, not the calling thread's CPU.
int main(int argc, char** argv) {
  return zyl::bench::runComparisons(argc, argv, {}, [](const zyl::bench::MedianReporter& reporter) {
    const double ours = reporter.medianCounter("BM_EncodeNV12_1080p_Ours/iterations:300/real_time", "mean_ms");
    const double bare = reporter.medianCounter("BM_EncodeNV12_1080p_BareLibavcodec/iterations:300/real_time", "mean_ms");
    if (ours > 0 && bare > 0)
      std::printf("encode 1080p NV12, mean ms per frame: ours %.2f, bare libavcodec %.2f, ratio %.2f\n", ours, bare,
                  bare / ours);
  });
}
