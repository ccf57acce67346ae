// One captured frame through the peer library's video path: the host's
// screen source, the hardware encoder bridge, the application's encode hook
// (a null codec that answers at once with a 4 KiB access unit) and the
// access unit's return into the stack's encoded-image callback (ns per
// frame, frames per second). Anchor: the same frame record handed straight
// to the null codec, whose answer goes nowhere.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include <benchmark/benchmark.h>

#include "api/video/video_frame.h"
#include "modules/video_coding/include/video_codec_interface.h"
#include "webrtc-peer/native_video.hpp"
#include "webrtc-peer/video_bridges.hpp"

namespace {

using namespace zyl::internet::webrtc;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::array<std::uint8_t, 4096> access_unit{};

// The null codec: every frame becomes one access unit, handed back at once.
struct NullCodec {
  std::int32_t (*deliver)(void* context, const zyl_webrtc_encoded* unit) = nullptr;

  static std::int32_t encode(void* owner, void* context, const zyl_webrtc_frame* frame, std::int32_t key_frame) {
    const zyl_webrtc_encoded unit{access_unit.data(), static_cast<std::uint32_t>(access_unit.size()),
                                  frame->rtp_timestamp, frame->capture_us, key_frame, frame->media_epoch};
    return static_cast<NullCodec*>(owner)->deliver(context, &unit) == 1 ? 1 : 0;
  }
};

struct Delivered : ::webrtc::EncodedImageCallback {
  Result OnEncodedImage(const ::webrtc::EncodedImage& image, const ::webrtc::CodecSpecificInfo*) override {
    bytes += image.size();
    return Result(Result::OK);
  }
  std::size_t bytes = 0;
};

// Frames from the source go straight to the encoder, as the stack's
// encoder path ends in Encode.
struct EncoderSink : rtc::VideoSinkInterface<::webrtc::VideoFrame> {
  explicit EncoderSink(HardwareEncoder& encoder) : encoder(encoder) {}
  void OnFrame(const ::webrtc::VideoFrame& frame) override { encoder.Encode(frame, nullptr); }
  HardwareEncoder& encoder;
};

zyl_webrtc_frame frame_record(std::uint32_t n) {
  zyl_webrtc_frame record{};
  static int pixels = 0;
  record.native_texture = &pixels;
  record.width = kWidth;
  record.height = kHeight;
  record.capture_us = 1'000'000 + n * 16'667;
  record.rtp_timestamp = n * 1500;
  record.lifetime = &pixels;
  record.retain = [](void*) {};
  record.release = [](void*) {};
  record.media_epoch = 1;
  return record;
}

void BM_BridgeFrame(benchmark::State& state) {
  auto bridge = std::make_shared<EncoderBridge>();
  bridge->media = empty_media();
  bridge->media.width = kWidth;
  bridge->media.height = kHeight;
  bridge->media.fps = 60;
  bridge->media.bitrate_mbps = 20;
  bridge->media.codec = "h264";
  bridge->media.codec_profile = "high";
  bridge->effects = bridge->native = [] { return true; };
  NullCodec codec;
  codec.deliver = [](void* context, const zyl_webrtc_encoded* unit) -> std::int32_t {
    auto& bridge = *static_cast<EncoderBridge*>(context);
    std::lock_guard lock(bridge.mutex);
    return bridge.live_encoder != nullptr ? bridge.live_encoder->deliver_locked(*unit) : 0;
  };
  bridge->context = bridge.get();
  bridge->hooks = {&codec, [](void*, const char*, uint32_t) -> int32_t { return 1; }, &NullCodec::encode,
                   [](void*, uint32_t, double) -> int32_t { return 1; }, [](void*) {}};
  HardwareEncoder encoder(bridge, ::webrtc::kVideoCodecH264);
  ::webrtc::VideoCodec settings;
  settings.width = kWidth;
  settings.height = kHeight;
  encoder.InitEncode(&settings, ::webrtc::VideoEncoder::Settings(::webrtc::VideoEncoder::Capabilities(false), 1, 1200));
  Delivered delivered;
  encoder.RegisterEncodeCompleteCallback(&delivered);
  auto source = rtc::make_ref_counted<NativeSource>();
  EncoderSink sink(encoder);
  source->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
  std::uint32_t n = 0;
  for (auto _ : state) source->submit(frame_record(++n));
  source->RemoveSink(&sink);
  if (delivered.bytes != static_cast<std::size_t>(state.iterations()) * access_unit.size()) {
    state.SkipWithError("not every frame came back");
  }
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BridgeFrame);

void BM_NullCodecAlone(benchmark::State& state) {
  NullCodec codec;
  codec.deliver = [](void*, const zyl_webrtc_encoded* unit) -> std::int32_t {
    benchmark::DoNotOptimize(unit->bytes);
    return 1;
  };
  std::uint32_t n = 0;
  for (auto _ : state) {
    const auto record = frame_record(++n);
    benchmark::DoNotOptimize(NullCodec::encode(&codec, nullptr, &record, 0));
  }
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NullCodecAlone);

}  // namespace
