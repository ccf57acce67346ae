// The host's video path on the CPU: encoding 1080p 'BGRA' captures through
// the encoder over libx264/libx265 (automatic tuning); encoding NV12 as the
// capture delivers it (H.264 1080p, HEVC 1440p and 2160p) beside bare
// libavcodec with the same settings; the 'BGRA' to NV12 conversion alone;
// and the 720p to 1080p spatial upscale: the NV12 upscaler beside one
// libswscale NV12 pass, the whole way from a 720p 'BGRA' capture to the
// encoder's 1080p NV12 (the capture's conversion, then the upscaler) beside
// the way it went before (libswscale upscaling 'BGRA', then libswscale
// converting it), and upscaling and encoding 1080p H.264 one frame at a time
// beside encoding alone. Pin it to the cores a worker would have (taskset):
// both sides size their threads to them.
#include <benchmark/benchmark.h>
#include <sched.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "bench/comparison.hpp"
#include "bench/encoded_frames.hpp"
#include "codec-preparation/pixel_transfer.hpp"
#include "platform/capture/impl/bgra_to_yuv.hpp"
#include "stream-host/encoding/hardware_video_encoder.hpp"
#include "stream-host/encoding/metalfx_spatial_processor.hpp"

namespace {

using namespace zyl;
using Clock = std::chrono::steady_clock;
using bench::movingPicture;
using bench::reportFrameTimes;

// One frame at a time, as a live capture feeds it: encodes `picture` and
// waits for its completion.
class FrameByFrame {
 public:
  void encode(host::HardwareVideoEncoder& encoder, const platform::PixelBuffer& picture, std::int64_t index) {
    {
      std::lock_guard lock(mutex_);
      complete_ = false;
    }
    // The completion may come at once, on this thread.
    encoder.encode(picture, platform::MediaTime{index, 60}, false, [this] {
      std::lock_guard done(mutex_);
      complete_ = true;
      done_.notify_all();
    });
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return complete_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool complete_ = false;
};

// One frame at a time, as a live capture feeds it: submission to completion.
void encodeFrames(benchmark::State& state, host::StreamVideoCodec codec) {
  constexpr int kSources = 30;
  std::vector<platform::PixelBuffer> sources;
  for (int i = 0; i < kSources; ++i) sources.push_back(movingPicture(1920, 1080, i));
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

  FrameByFrame frames;
  std::vector<double> milliseconds;
  std::int64_t index = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    frames.encode(encoder, sources[static_cast<std::size_t>(index % kSources)], index);
    milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ++index;
  }
  encoder.invalidate();
  reportFrameTimes(state, std::move(milliseconds));
  state.counters["kbit/frame"] = static_cast<double>(bytes) * 8 / 1000 / static_cast<double>(std::max<std::int64_t>(1, index));
}

void BM_Encode1080pFromBGRA_H264(benchmark::State& state) { encodeFrames(state, host::StreamVideoCodec::h264); }
void BM_Encode1080pFromBGRA_HEVC(benchmark::State& state) { encodeFrames(state, host::StreamVideoCodec::hevc); }

// The capture's NV12 pictures of `capture`'s content.
std::vector<platform::PixelBuffer> nv12Sources(int width, int height) {
  std::vector<platform::PixelBuffer> sources;
  codec::PixelTransfer transfer;
  for (int i = 0; i < 30; ++i) {
    sources.push_back(platform::PixelBuffer::create(platform::kPixelFormat420v, width, height));
    transfer.transfer(movingPicture(width, height, i), sources.back());
  }
  return sources;
}

int usableCores() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  sched_getaffinity(0, sizeof cpus, &cpus);
  return CPU_COUNT(&cpus);
}

// Ours: the encoder as a native session drives it (automatic tuning), fed
// the capture's NV12, one frame at a time as the capture now hands them on.
void encodeOurs(benchmark::State& state, host::StreamVideoCodec codec, int width, int height) {
  const auto sources = nv12Sources(width, height);
  host::HardwareVideoEncoder::Settings settings;
  settings.width = width;
  settings.height = height;
  settings.fps = 60;
  settings.bitrateMbps = 20;
  settings.codec = codec;
  settings.tuning = host::StreamEncoderTuning::automatic;
  std::size_t bytes = 0;
  settings.output = [&bytes](std::vector<std::uint8_t> frame, std::uint64_t, bool) { bytes += frame.size(); };
  host::HardwareVideoEncoder encoder(settings);
  FrameByFrame frames;
  std::vector<double> milliseconds;
  std::int64_t index = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    frames.encode(encoder, sources[static_cast<std::size_t>(index % 30)], index);
    milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ++index;
  }
  encoder.invalidate();
  reportFrameTimes(state, std::move(milliseconds));
  state.counters["kbit/frame"] = static_cast<double>(bytes) * 8 / 1000 / static_cast<double>(std::max<std::int64_t>(1, index));
}

// The anchor: libavcodec's libx264 or libx265 opened by hand with the
// settings ours gives it (the automatic tuning at 60 fps, 20 Mbit/s, a
// data-rate ceiling of 8 frames), encoding the same pictures in the format
// the encoder takes (NV12 for libx264; planar for libx265, converted before
// the clock runs).
void encodeBare(benchmark::State& state, host::StreamVideoCodec which, int width, int height) {
  const bool hevc = which == host::StreamVideoCodec::hevc;
  const auto nv12 = nv12Sources(width, height);
  std::vector<AVFrame*> frames;
  for (const auto& source : nv12) {
    AVFrame* frame = av_frame_alloc();
    frame->format = hevc ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 64);
    for (int y = 0; y < height; ++y)
      std::copy_n(source.plane(0) + y * source.stride(0), width, frame->data[0] + y * frame->linesize[0]);
    for (int y = 0; y < height / 2; ++y) {
      const std::uint8_t* chroma = source.plane(1) + y * source.stride(1);
      if (!hevc) {
        std::copy_n(chroma, width, frame->data[1] + y * frame->linesize[1]);
        continue;
      }
      for (int x = 0; x < width / 2; ++x) {
        frame->data[1][y * frame->linesize[1] + x] = chroma[2 * x];
        frame->data[2][y * frame->linesize[2] + x] = chroma[2 * x + 1];
      }
    }
    frames.push_back(frame);
  }
  const AVCodec* codec = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = width;
  context->height = height;
  context->pix_fmt = hevc ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
  context->time_base = AVRational{1, 1'000'000};
  context->framerate = AVRational{60, 1};
  context->gop_size = 60 * 600;
  context->max_b_frames = 0;
  context->bit_rate = 20'000'000;
  context->rc_buffer_size = 20'000'000 / 8 * 8 / 60 * 8;
  context->rc_max_rate = 20'000'000;
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int cores = usableCores();
  av_opt_set(context->priv_data, "profile", "main", 0);
  av_opt_set_int(context->priv_data, "forced-idr", 1, 0);
  if (hevc) {
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    const std::string params = "log-level=error:open-gop=0:rc-lookahead=0:bframes=0:frame-threads=1:pools=" +
                               std::to_string(cores);
    av_opt_set(context->priv_data, "x265-params", params.c_str(), 0);
  } else {
    context->thread_count = std::clamp(cores, 1, 4);
    context->thread_type = FF_THREAD_SLICE;
    av_opt_set(context->priv_data, "preset", "superfast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    av_opt_set(context->priv_data, "x264-params", "rc-lookahead=0", 0);
  }
  if (avcodec_open2(context, codec, nullptr) < 0) {
    state.SkipWithError("the encoder cannot be opened");
    avcodec_free_context(&context);
    return;
  }
  AVPacket* packet = av_packet_alloc();
  std::vector<double> milliseconds;
  std::int64_t index = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    AVFrame* frame = frames[static_cast<std::size_t>(index % 30)];
    frame->pts = index * 16'667;
    avcodec_send_frame(context, frame);
    while (avcodec_receive_packet(context, packet) == 0) {
      bytes += static_cast<std::size_t>(packet->size);
      av_packet_unref(packet);
    }
    milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ++index;
  }
  av_packet_free(&packet);
  for (AVFrame*& frame : frames) av_frame_free(&frame);
  avcodec_free_context(&context);
  reportFrameTimes(state, std::move(milliseconds));
  state.counters["kbit/frame"] = static_cast<double>(bytes) * 8 / 1000 / static_cast<double>(std::max<std::int64_t>(1, index));
}

void BM_ConvertBGRAToNV12_1080p(benchmark::State& state) {
  const platform::PixelBuffer source = movingPicture(1920, 1080, 0);
  const platform::PixelBuffer target = platform::PixelBuffer::create(platform::kPixelFormat420v, 1920, 1080);
  codec::PixelTransfer transfer;
  std::vector<double> milliseconds;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(transfer.transfer(source, target));
    milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  reportFrameTimes(state, std::move(milliseconds));
}

// A 720p capture as the capture hands it to the upscaler: NV12, converted
// by the capture's own kernel.
platform::PixelBuffer capture720p(int index = 0) {
  const platform::PixelBuffer screen = movingPicture(1280, 720, index);
  auto picture = platform::PixelBuffer::create(platform::kPixelFormat420v, 1280, 720);
  platform::x11::convertToNV12({screen.plane(0), screen.stride(0), 1280, 720},
                               {picture.plane(0), picture.stride(0), picture.plane(1), picture.stride(1)}, false);
  return picture;
}

// One frame through the upscaler, from submission to its output.
class Upscaler {
 public:
  Upscaler() : processor_(1280, 720, 1920, 1080, 4) {}

  // The output handed to `use` before its slot is given back.
  template <class Use>
  bool upscale(const platform::PixelBuffer& source, Use use) {
    std::unique_lock lock(mutex_);
    complete_ = false;
    const bool taken = processor_.process(source, {}, [&](platform::PixelBuffer picture, platform::MediaTime,
                                                          host::MetalFXSpatialProcessor::Release release) {
      use(picture);
      release();
      std::lock_guard done(mutex_);
      complete_ = true;
      done_.notify_all();
    });
    if (!taken) return false;
    done_.wait(lock, [&] { return complete_; });
    return true;
  }

 private:
  host::MetalFXSpatialProcessor processor_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool complete_ = false;
};

void BM_Upscale720pTo1080p(benchmark::State& state) {
  const platform::PixelBuffer source = capture720p();
  Upscaler upscaler;
  std::vector<double> milliseconds;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!upscaler.upscale(source, [](const platform::PixelBuffer&) {})) {
      state.SkipWithError("frame refused");
      break;
    }
    milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  reportFrameTimes(state, std::move(milliseconds));
}

// The anchor: one libswscale pass, NV12 to NV12 with the same filter, on the calling thread.
void BM_SwscaleUpscale720pTo1080p(benchmark::State& state) {
  const platform::PixelBuffer source = capture720p();
  const auto target = platform::PixelBuffer::create(platform::kPixelFormat420v, 1920, 1080);
  SwsContext* context =
      sws_getContext(1280, 720, AV_PIX_FMT_NV12, 1920, 1080, AV_PIX_FMT_NV12, SWS_BICUBIC, nullptr, nullptr, nullptr);
  const std::uint8_t* sources[4] = {source.plane(0), source.plane(1), nullptr, nullptr};
  const int sourceStrides[4] = {static_cast<int>(source.stride(0)), static_cast<int>(source.stride(1)), 0, 0};
  std::uint8_t* targets[4] = {target.plane(0), target.plane(1), nullptr, nullptr};
  const int targetStrides[4] = {static_cast<int>(target.stride(0)), static_cast<int>(target.stride(1)), 0, 0};
  for (auto _ : state) benchmark::DoNotOptimize(sws_scale(context, sources, sourceStrides, 0, 720, targets, targetStrides));
  sws_freeContext(context);
}

// A 720p 'BGRA' capture to the encoder's 1080p NV12: the capture's conversion, then the upscaler.
void BM_CaptureToUpscaled1080p(benchmark::State& state) {
  const platform::PixelBuffer screen = movingPicture(1280, 720, 0);
  auto captured = platform::PixelBuffer::create(platform::kPixelFormat420v, 1280, 720);
  Upscaler upscaler;
  for (auto _ : state) {
    platform::x11::convertToNV12({screen.plane(0), screen.stride(0), 1280, 720},
                                 {captured.plane(0), captured.stride(0), captured.plane(1), captured.stride(1)}, false);
    upscaler.upscale(captured, [](const platform::PixelBuffer&) {});
  }
}

// The same the way it went before: libswscale upscaling 'BGRA', then
// libswscale converting the 1080p 'BGRA' for the encoder.
void BM_CaptureToUpscaled1080pBefore(benchmark::State& state) {
  const platform::PixelBuffer screen = movingPicture(1280, 720, 0);
  const auto upscaled = platform::PixelBuffer::create(platform::kPixelFormatBGRA, 1920, 1080);
  const auto encoded = platform::PixelBuffer::create(platform::kPixelFormat420v, 1920, 1080);
  codec::PixelTransfer upscale(codec::PixelTransfer::Filter::bicubic);
  codec::PixelTransfer convert;
  for (auto _ : state) {
    upscale.transfer(screen, upscaled);
    convert.transfer(upscaled, encoded);
  }
}

// Upscaling and encoding 1080p H.264, one frame at a time: within a frame
// interval, the stream holds its rate.
void BM_UpscaleAndEncode720pTo1080p_H264(benchmark::State& state) {
  std::vector<platform::PixelBuffer> sources;
  for (int i = 0; i < 30; ++i) sources.push_back(capture720p(i));
  host::HardwareVideoEncoder::Settings settings;
  settings.width = 1920;
  settings.height = 1080;
  settings.fps = 60;
  settings.bitrateMbps = 20;
  settings.codec = host::StreamVideoCodec::h264;
  settings.tuning = host::StreamEncoderTuning::automatic;
  settings.output = [](std::vector<std::uint8_t>, std::uint64_t, bool) {};
  host::HardwareVideoEncoder encoder(settings);
  Upscaler upscaler;
  FrameByFrame frames;
  std::vector<double> milliseconds;
  std::int64_t index = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    upscaler.upscale(sources[static_cast<std::size_t>(index % 30)],
                     [&](const platform::PixelBuffer& picture) { frames.encode(encoder, picture, index); });
    milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ++index;
  }
  encoder.invalidate();
  reportFrameTimes(state, std::move(milliseconds));
}

BENCHMARK(BM_Encode1080pFromBGRA_H264)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
BENCHMARK(BM_Encode1080pFromBGRA_HEVC)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
BENCHMARK(BM_ConvertBGRAToNV12_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upscale720pTo1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SwscaleUpscale720pTo1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureToUpscaled1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureToUpscaled1080pBefore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpscaleAndEncode720pTo1080p_H264)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();

// The encoders from NV12, ours beside bare libavcodec, by name: "ours/..." and "bare/...".
struct EncodeShape {
  const char* name;
  host::StreamVideoCodec codec;
  int width, height, frames;
};
constexpr EncodeShape kShapes[] = {{"H264_1080p", host::StreamVideoCodec::h264, 1920, 1080, 300},
                                   {"HEVC_1440p", host::StreamVideoCodec::hevc, 2560, 1440, 120},
                                   {"HEVC_2160p", host::StreamVideoCodec::hevc, 3840, 2160, 60}};

std::string runName(const char* side, const EncodeShape& shape) {
  return std::string(side) + "/" + shape.name + "/iterations:" + std::to_string(shape.frames) + "/real_time";
}

}  // namespace

// Encoding runs on the encoders' threads: the table compares the mean time
// from submission to output (one frame at a time, so its inverse is the
// frame rate), not the calling thread's CPU.
int main(int argc, char** argv) {
  for (const EncodeShape& shape : kShapes) {
    benchmark::RegisterBenchmark((std::string("ours/") + shape.name).c_str(), encodeOurs, shape.codec, shape.width,
                                 shape.height)
        ->Unit(benchmark::kMillisecond)->Iterations(shape.frames)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("bare/") + shape.name).c_str(), encodeBare, shape.codec, shape.width,
                                 shape.height)
        ->Unit(benchmark::kMillisecond)->Iterations(shape.frames)->UseRealTime();
  }
  const std::vector<zyl::bench::Comparison> upscaling{
      {"BM_Upscale720pTo1080p/real_time", "BM_SwscaleUpscale720pTo1080p/real_time"},
      {"BM_CaptureToUpscaled1080p/real_time", "BM_CaptureToUpscaled1080pBefore/real_time"}};
  return zyl::bench::runComparisons(argc, argv, upscaling, [](const zyl::bench::MedianReporter& reporter) {
    std::printf("\nmean ms per frame, submission to output; ratio = bare / ours (above 1: ours is faster)\n");
    for (const EncodeShape& shape : kShapes) {
      const double ours = reporter.medianCounter(runName("ours", shape), "mean_ms");
      const double bare = reporter.medianCounter(runName("bare", shape), "mean_ms");
      if (ours > 0 && bare > 0)
        std::printf("%-12s ours %8.2f (%5.1f fps)   bare libavcodec %8.2f (%5.1f fps)   ratio %.2f\n", shape.name, ours,
                    1000 / ours, bare, 1000 / bare, bare / ours);
    }
    const double upscaled =
        reporter.medianCounter("BM_UpscaleAndEncode720pTo1080p_H264/iterations:300/real_time", "mean_ms");
    const double alone = reporter.medianCounter(runName("ours", kShapes[0]), "mean_ms");
    if (upscaled > 0 && alone > 0)
      std::printf("720p upscaled and encoded as 1080p H.264 %8.2f ms (%5.1f fps); encoding alone %8.2f; ratio %.2f\n",
                  upscaled, 1000 / upscaled, alone, alone / upscaled);
  });
}
