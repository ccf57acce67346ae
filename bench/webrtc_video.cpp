// Video end to end through two libzyl_webrtc peers in one process, the
// library loaded as the application loads it: the host application submits
// 1920×1080 NV12 captures at 60 frames a second, its encoder hook encodes
// them with the host's own encoder (libx264 with the smart sessions'
// settings, answering from its own thread), the library's encoder and
// decoder bridges and the stack carry them over loopback, the player's
// decoder hook decodes them with the player's hardware decoder, and the
// player application takes the pictures. Reports the pictures per second
// and submission → picture p50 and p90; set it beside host_pipeline_bench's
// "host timestamp → picture" on the same machine.
// Both peers talk over 127.0.0.1: run it in a network namespace of its own
// (tests/support/private_network.sh <this program>).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "codec-preparation/hardware_video_decoder.hpp"
#include "platform/json.hpp"
#include "platform/pixel_buffer.hpp"
#include "stream-host/encoding/hardware_video_encoder.hpp"
#include "stream-host/smart/smart_video_backend.hpp"
#include "webrtc-peer/tests/binding_steps.hpp"
#include "webrtc-peer/tests/two_peers.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::platform::Json;
using zyl::platform::PixelBuffer;
namespace test = zyl::internet::webrtc::test;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 60;
constexpr int kRing = 60;
// As the host's smart encoder backend: a frame the encoder cannot take now
// is answered "not now".
constexpr std::size_t kMostInFlight = zyl::host::ZYLSmartVideoBackend::kMostInFlight;

// A picture the library may hold: `lifetime` counts the references.
class HeldPicture {
 public:
  static HeldPicture* hold(PixelBuffer picture) { return std::make_unique<HeldPicture>(std::move(picture)).release(); }
  explicit HeldPicture(PixelBuffer picture) : picture_(std::move(picture)) {}

  zyl_webrtc_frame record(std::int64_t captureMicros, std::uint32_t rtp, std::uint32_t epoch) {
    zyl_webrtc_frame frame{};
    frame.native_texture = &picture_;
    frame.width = picture_.width();
    frame.height = picture_.height();
    frame.capture_us = captureMicros;
    frame.rtp_timestamp = rtp;
    frame.lifetime = this;
    frame.retain = &retain;
    frame.release = &release;
    frame.media_epoch = epoch;
    return frame;
  }
  static void retain(void* lifetime) { ++static_cast<HeldPicture*>(lifetime)->references_; }
  static void release(void* lifetime) {
    auto* held = static_cast<HeldPicture*>(lifetime);
    if (--held->references_ == 0) std::unique_ptr<HeldPicture>{held};
  }

 private:
  PixelBuffer picture_;
  std::atomic<int> references_{1};
};

// The host's encoder hook: the product's encoder, as the smart backend drives it.
class ProductEncoder {
 public:
  zyl_webrtc_video_backend hooks() { return {this, &initialize, &encode, &setRates, &release}; }

  std::atomic<std::int64_t> encodeMicros{0};
  std::atomic<std::int64_t> encoded{0};
  // The last rate the stack set, bit/s.
  std::atomic<std::uint32_t> lastRate{0};

 private:
  struct Stamp {
    std::uint32_t rtp;
    std::uint32_t epoch;
    void* context;
    std::int64_t submitted;
  };

  static std::int32_t initialize(void* owner, const char* json, std::uint32_t length) {
    auto& self = *static_cast<ProductEncoder*>(owner);
    const auto media = zyl::platform::parseJson(std::string_view(json, length));
    zyl::host::HardwareVideoEncoder::Settings settings;
    settings.width = media.at("width").get<int>();
    settings.height = media.at("height").get<int>();
    settings.fps = media.at("fps").get<int>();
    settings.bitrateMbps = media.at("bitrate_mbps").get<int>();
    settings.codec = zyl::host::StreamVideoCodec::h264;
    settings.encoderMode = zyl::host::StreamEncoderMode::hardwareOnly;
    settings.tuning = zyl::host::StreamEncoderTuning::lowestLatency;
    settings.h264High = true;
    settings.output = [&self](std::vector<std::uint8_t> bytes, std::uint64_t capture, bool keyFrame) {
      self.deliver(std::move(bytes), static_cast<std::int64_t>(capture), keyFrame);
    };
    try {
      self.encoder_ = std::make_unique<zyl::host::HardwareVideoEncoder>(std::move(settings));
    } catch (...) {
      return -1;
    }
    return 1;
  }

  static std::int32_t encode(void* owner, void* context, const zyl_webrtc_frame* frame, std::int32_t keyFrame) {
    auto& self = *static_cast<ProductEncoder*>(owner);
    if (!self.encoder_) return -1;
    {
      std::lock_guard lock(self.mutex_);
      if (self.inFlight_.size() >= kMostInFlight || self.inFlight_.contains(frame->capture_us)) return 0;
      self.inFlight_[frame->capture_us] = {frame->rtp_timestamp, frame->media_epoch, context,
                                           test::api().zyl_webrtc_now_us()};
    }
    frame->retain(frame->lifetime);
    self.encoder_->encode(*static_cast<const PixelBuffer*>(frame->native_texture),
                          zyl::platform::MediaTime{frame->capture_us, 1'000'000}, keyFrame != 0,
                          [&self, capture = frame->capture_us, release = frame->release, lifetime = frame->lifetime] {
                            {
                              std::lock_guard lock(self.mutex_);
                              self.inFlight_.erase(capture);
                            }
                            release(lifetime);
                          });
    return 1;
  }

  void deliver(std::vector<std::uint8_t> bytes, std::int64_t capture, bool keyFrame) {
    std::optional<Stamp> stamp;
    {
      std::lock_guard lock(mutex_);
      if (const auto found = inFlight_.find(capture); found != inFlight_.end()) stamp = found->second;
    }
    if (!stamp) return;
    encodeMicros += test::api().zyl_webrtc_now_us() - stamp->submitted;
    ++encoded;
    const zyl_webrtc_encoded unit{bytes.data(), static_cast<std::uint32_t>(bytes.size()), stamp->rtp, capture,
                                  keyFrame ? 1 : 0, stamp->epoch};
    test::api().zyl_webrtc_encoded_frame(stamp->context, &unit);
  }

  static std::int32_t setRates(void* owner, std::uint32_t bitsPerSecond, double framesPerSecond) {
    auto& self = *static_cast<ProductEncoder*>(owner);
    if (bitsPerSecond == 0 && framesPerSecond == 0) return 1;
    self.lastRate = bitsPerSecond;
    return self.encoder_ && self.encoder_->updateRates(bitsPerSecond, framesPerSecond) ? 1 : -1;
  }

  static void release(void* owner) {
    auto& self = *static_cast<ProductEncoder*>(owner);
    if (self.encoder_) self.encoder_->invalidate();
    self.encoder_.reset();
  }

  std::mutex mutex_;
  std::map<std::int64_t, Stamp> inFlight_;
  std::unique_ptr<zyl::host::HardwareVideoEncoder> encoder_;
};

// The player's decoder hook: the product's hardware decoder, answering from its own thread.
class ProductDecoder {
 public:
  zyl_webrtc_decoder_backend hooks() { return {this, &initialize, &decode, &release, &reset}; }

 private:
  struct Stamp {
    std::uint32_t rtp;
    std::uint32_t epoch;
    std::int64_t capture;
  };

  static std::int32_t initialize(void* owner, const char* json, std::uint32_t length) {
    auto& self = *static_cast<ProductDecoder*>(owner);
    const auto media = zyl::platform::parseJson(std::string_view(json, length));
    try {
      self.decoder_ = std::make_unique<zyl::codec::ZYLHardwareVideoDecoder>(
          zyl::codec::kCodecH264, media.at("width").get<int>(), media.at("height").get<int>(), false, false,
          std::nullopt, [&self](PixelBuffer picture, std::uint64_t sequence) { self.deliver(std::move(picture), sequence); });
    } catch (...) {
      return 0;
    }
    return 1;
  }

  static std::int32_t decode(void* owner, void* context, const zyl_webrtc_encoded* unit) {
    auto& self = *static_cast<ProductDecoder*>(owner);
    if (!self.decoder_) return 0;
    std::uint64_t sequence;
    {
      std::lock_guard lock(self.mutex_);
      self.context_ = context;
      sequence = ++self.sequence_;
      self.inFlight_[sequence] = {unit->rtp_timestamp, unit->media_epoch, unit->capture_us};
    }
    return self.decoder_->decode(std::span(unit->bytes, unit->size), sequence) ? 1 : 0;
  }

  void deliver(PixelBuffer picture, std::uint64_t sequence) {
    std::optional<Stamp> stamp;
    void* context;
    {
      std::lock_guard lock(mutex_);
      const auto found = inFlight_.find(sequence);
      if (found == inFlight_.end()) return;
      stamp = found->second;
      inFlight_.erase(inFlight_.begin(), std::next(found));
      context = context_;
    }
    auto* held = HeldPicture::hold(std::move(picture));
    const auto record = held->record(stamp->capture, stamp->rtp, stamp->epoch);
    test::api().zyl_webrtc_decoded_frame(context, &record);
    HeldPicture::release(held);
  }

  static void release(void* owner) { static_cast<ProductDecoder*>(owner)->decoder_.reset(); }
  static std::int32_t reset(void*) { return 1; }

  std::mutex mutex_;
  void* context_ = nullptr;
  std::uint64_t sequence_ = 0;
  std::map<std::uint64_t, Stamp> inFlight_;
  std::unique_ptr<zyl::codec::ZYLHardwareVideoDecoder> decoder_;
};

// Moving desktop-like pictures: a gradient and a bar that slides every frame.
std::vector<PixelBuffer> pictures() {
  std::vector<PixelBuffer> ring;
  for (int index = 0; index < kRing; ++index) {
    auto picture = PixelBuffer::create(zyl::platform::kPixelFormat420v, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      std::uint8_t* row = picture.plane(0) + static_cast<std::size_t>(y) * picture.stride(0);
      for (int x = 0; x < kWidth; ++x)
        row[x] = static_cast<std::uint8_t>(((x + index * 24) / 96) % 6 == 0 ? 235 : 16 + (x + 2 * y) / 16 % 200);
    }
    for (int y = 0; y < kHeight / 2; ++y) {
      std::uint8_t* row = picture.plane(1) + static_cast<std::size_t>(y) * picture.stride(1);
      for (int x = 0; x < kWidth; ++x) row[x] = static_cast<std::uint8_t>(128 + (x / 64 + y / 32 + index) % 32 - 16);
    }
    ring.push_back(std::move(picture));
  }
  return ring;
}

// Each submitted picture carries its number in kCodeBits blocks along its
// top edge (white for a set bit); the player reads it back, so a delay is
// always measured against that very picture's submission.
constexpr int kCodeBits = 16;
constexpr int kCodeBlock = 32;

void stamp(PixelBuffer& picture, std::uint32_t code) {
  for (int bit = 0; bit < kCodeBits; ++bit) {
    const std::uint8_t value = (code >> bit & 1u) != 0 ? 235 : 16;
    for (int y = 0; y < kCodeBlock; ++y)
      std::fill_n(picture.plane(0) + static_cast<std::size_t>(y) * picture.stride(0) + bit * kCodeBlock, kCodeBlock, value);
    for (int y = 0; y < kCodeBlock / 2; ++y)
      std::fill_n(picture.plane(1) + static_cast<std::size_t>(y) * picture.stride(1) + bit * kCodeBlock, kCodeBlock, 128);
  }
}

std::uint32_t codeOf(const PixelBuffer& picture) {
  std::uint32_t code = 0;
  const std::uint8_t* row = picture.plane(0) + static_cast<std::size_t>(kCodeBlock / 2) * picture.stride(0);
  for (int bit = 0; bit < kCodeBits; ++bit)
    if (row[bit * kCodeBlock + kCodeBlock / 2] >= 128) code |= 1u << bit;
  return code;
}

// When each numbered picture was submitted (µs), for the last 2^kCodeBits numbers.
struct Submissions {
  std::mutex mutex;
  std::vector<std::int64_t> at = std::vector<std::int64_t>(1u << kCodeBits, 0);

  void note(std::uint32_t code, std::int64_t micros) {
    std::lock_guard lock(mutex);
    at[code] = micros;
  }
  std::int64_t of(std::uint32_t code) {
    std::lock_guard lock(mutex);
    return at[code];
  }
};

// What the player application saw.
struct Shown {
  std::mutex mutex;
  std::vector<double> delaysMs;
  std::atomic<std::int64_t> pictures{0};
  Submissions* submissions = nullptr;

  void watch(test::Host& host) {
    host.video = [this](const zyl_webrtc_frame& frame) {
      const auto now = test::api().zyl_webrtc_now_us();
      const auto submitted = submissions->of(codeOf(*static_cast<const PixelBuffer*>(frame.native_texture)));
      ++pictures;
      if (submitted == 0) return;
      std::lock_guard lock(mutex);
      delaysMs.push_back(static_cast<double>(now - submitted) / 1000);
    };
  }
  std::vector<double> take() {
    std::lock_guard lock(mutex);
    return std::exchange(delaysMs, {});
  }
};

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

void BM_WebRTCVideo1080p60(benchmark::State& state) {
  ProductEncoder encoder;
  ProductDecoder decoder;
  Submissions submissions;
  Shown shown;
  shown.submissions = &submissions;
  const auto ring = pictures();
  auto player = test::role("player");
  auto host = test::role("host");
  test::Pair pair(player, host, encoder.hooks(), decoder.hooks(), [&](test::Host& side) { shown.watch(side); });
  test::connect(pair);
  const auto text = test::binding_text(test::binding_for(pair, player, {"audio", "screen"}));
  if (test::bind(pair.host, text) != 1 || test::bind(pair.player, text) != 1) {
    state.SkipWithError("binding refused");
    return;
  }
  if (!pair.host.host.wait_until(test::has("media_ready"), 20s) ||
      !pair.player.host.wait_until(test::has("media_ready"), 20s)) {
    state.SkipWithError("media never ready");
    return;
  }

  std::atomic<bool> capturing{true};
  std::thread capture([&] {
    auto next = std::chrono::steady_clock::now();
    for (std::int64_t index = 0; capturing; ++index) {
      // A copy of the ring's picture carries this submission's number.
      auto picture = PixelBuffer::create(zyl::platform::kPixelFormat420v, kWidth, kHeight);
      const auto& source = ring[static_cast<std::size_t>(index % kRing)];
      std::copy_n(source.plane(0), source.stride(0) * kHeight, picture.plane(0));
      std::copy_n(source.plane(1), source.stride(1) * kHeight / 2, picture.plane(1));
      const auto code = static_cast<std::uint32_t>(index) & ((1u << kCodeBits) - 1);
      stamp(picture, code);
      auto* held = HeldPicture::hold(std::move(picture));
      const auto now = test::api().zyl_webrtc_now_us();
      submissions.note(code, now);
      const auto record = held->record(now, 0, 1);
      test::api().zyl_webrtc_video(pair.host.handle, &record);
      HeldPicture::release(held);
      next += std::chrono::microseconds(1'000'000 / kFps);
      std::this_thread::sleep_until(next);
    }
  });
  // The session carries audio too; its first packet opens the media fence.
  std::thread audio([&] {
    const std::vector<std::int16_t> silence(2 * 480, 0);
    auto next = std::chrono::steady_clock::now();
    while (capturing) {
      test::api().zyl_webrtc_audio(pair.host.handle, silence.data(), 480, test::api().zyl_webrtc_now_us());
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  });
  std::this_thread::sleep_for(3s);  // the rate's first ramp and the encoder's warm-up
  for (auto _ : state) {
    shown.take();
    const auto picturesBefore = shown.pictures.load();
    const auto encodedBefore = encoder.encoded.load();
    const auto encodeBefore = encoder.encodeMicros.load();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(5s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto delays = shown.take();
    const auto encoded = encoder.encoded.load() - encodedBefore;
    state.counters["pictures_per_second"] = static_cast<double>(shown.pictures.load() - picturesBefore) / seconds;
    state.counters["submit_to_picture_p50_ms"] = percentile(delays, 0.5);
    state.counters["submit_to_picture_p90_ms"] = percentile(delays, 0.9);
    state.counters["encode_mean_ms"] =
        encoded > 0 ? static_cast<double>(encoder.encodeMicros.load() - encodeBefore) / 1000 / static_cast<double>(encoded) : 0;
    state.counters["stack_rate_mbps"] = encoder.lastRate.load() / 1e6;

  }
  capturing = false;
  capture.join();
  audio.join();
}
BENCHMARK(BM_WebRTCVideo1080p60)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
