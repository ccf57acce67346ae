// Video end to end through two libzyl_webrtc peers in one process, the
// library loaded as the application loads it: the host application submits
// NV12 captures at the stream's frame rate, its encoder hook encodes them
// with the host's own encoder (libx264 with the smart sessions' settings,
// answering from its own thread), the library's encoder and decoder bridges
// and the stack carry them over loopback, the player's decoder hook decodes
// them with the player's hardware decoder, and the player application takes
// the pictures. Reports pictures per second, submission → picture p50 and
// p90, the stack's rate (at 1 s and 3 s after media began, and now), and
// where the stack's own statistics put the time: its pacer per packet, its
// jitter buffer and its decode per frame. Set it beside host_pipeline_bench's
// "host timestamp → picture" at the same size and rate on the same machine.
//   BM_WebRTCVideo/<size>/<link>: 1080p60 and 720p30, over plain loopback
//     or a link shaped to 3, 8 or 20 Mbit/s (a tbf queue on loopback).
//   BM_WebRTCLinkDrop: 1080p60 over 20 Mbit/s that drops to 1 Mbit/s for
//     10 s and comes back: how soon the rate follows down (to the link) and
//     up (to within a fifth of where it was), the delay while it is low and
//     once it is back, and the worst half second on the way.
// Both peers talk over 127.0.0.1 and the links are shaped there: run it in a
// network namespace of its own (tests/support/private_network.sh <this program>).
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
#include "webrtc-peer/tests/documents.hpp"
#include "webrtc-peer/tests/two_peers.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::platform::Json;
using zyl::platform::PixelBuffer;
namespace test = zyl::internet::webrtc::test;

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

// When each frame passed each hand-off: submitted by the application, at
// the encoder hook, encoded, at the decoder hook, decoded, shown. The host
// knows a frame by the number it carries, the player by its RTP timestamp
// until the picture shows its number. Any thread.
class Stages {
 public:
  enum Stage { submitted, toEncoder, encoded, toDecoder, decoded, shown, kCount };
  using Times = std::array<std::int64_t, kCount>;

  void noteHost(std::uint32_t code, Stage stage, std::int64_t micros) {
    std::lock_guard lock(mutex_);
    bounded(host_)[code][stage] = micros;
  }
  void notePlayer(std::uint32_t rtp, Stage stage, std::int64_t micros) {
    std::lock_guard lock(mutex_);
    bounded(player_)[rtp][stage] = micros;
  }
  void noteShown(std::uint32_t code, std::uint32_t rtp, std::int64_t micros) {
    std::lock_guard lock(mutex_);
    Times times = host_[code];
    const Times& received = player_[rtp];
    times[toDecoder] = received[toDecoder];
    times[decoded] = received[decoded];
    times[shown] = micros;
    done_.push_back(times);
    host_.erase(code);
    player_.erase(rtp);
  }
  // The median time from each stage to the next over the frames shown since the last take.
  std::vector<double> take() {
    std::lock_guard lock(mutex_);
    std::vector<double> medians;
    for (int stage = 0; stage + 1 < kCount; ++stage) {
      std::vector<double> spans;
      for (const auto& times : done_)
        if (times[stage] != 0 && times[stage + 1] != 0) spans.push_back((times[stage + 1] - times[stage]) / 1000.0);
      std::sort(spans.begin(), spans.end());
      medians.push_back(spans.empty() ? 0 : spans[spans.size() / 2]);
    }
    done_.clear();
    return medians;
  }

 private:
  template <class Map>
  static Map& bounded(Map& map) {
    if (map.size() > 4096) map.erase(map.begin());
    return map;
  }

  std::mutex mutex_;
  std::map<std::uint32_t, Times> host_;
  std::map<std::uint32_t, Times> player_;
  std::vector<Times> done_;
};

Stages& stages() {
  static Stages all;
  return all;
}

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
    std::uint32_t code;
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
                                           test::api().zyl_webrtc_now_us(),
                                           codeOf(*static_cast<const PixelBuffer*>(frame->native_texture))};
    }
    const auto code = codeOf(*static_cast<const PixelBuffer*>(frame->native_texture));
    stages().noteHost(code, Stages::toEncoder, test::api().zyl_webrtc_now_us());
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
    stages().noteHost(stamp->code, Stages::submitted, capture);
    stages().noteHost(stamp->code, Stages::encoded, test::api().zyl_webrtc_now_us());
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
    stages().notePlayer(unit->rtp_timestamp, Stages::toDecoder, test::api().zyl_webrtc_now_us());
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
    stages().notePlayer(stamp->rtp, Stages::decoded, test::api().zyl_webrtc_now_us());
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
std::vector<PixelBuffer> pictures(int width, int height) {
  std::vector<PixelBuffer> ring;
  for (int index = 0; index < kRing; ++index) {
    auto picture = PixelBuffer::create(zyl::platform::kPixelFormat420v, width, height);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = picture.plane(0) + static_cast<std::size_t>(y) * picture.stride(0);
      for (int x = 0; x < width; ++x)
        row[x] = static_cast<std::uint8_t>(((x + index * 24) / 96) % 6 == 0 ? 235 : 16 + (x + 2 * y) / 16 % 200);
    }
    for (int y = 0; y < height / 2; ++y) {
      std::uint8_t* row = picture.plane(1) + static_cast<std::size_t>(y) * picture.stride(1);
      for (int x = 0; x < width; ++x) row[x] = static_cast<std::uint8_t>(128 + (x / 64 + y / 32 + index) % 32 - 16);
    }
    ring.push_back(std::move(picture));
  }
  return ring;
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

using Clock = std::chrono::steady_clock;

// What the player application saw: each picture's delay and when it showed.
struct Shown {
  struct Picture {
    Clock::time_point at;
    double delayMs;
  };
  std::mutex mutex;
  std::vector<Picture> seen;
  std::atomic<std::int64_t> pictures{0};
  Submissions* submissions = nullptr;

  void watch(test::Host& host) {
    host.video = [this](const zyl_webrtc_frame& frame) {
      const auto now = test::api().zyl_webrtc_now_us();
      const auto code = codeOf(*static_cast<const PixelBuffer*>(frame.native_texture));
      const auto submitted = submissions->of(code);
      stages().noteShown(code, frame.rtp_timestamp, now);
      ++pictures;
      if (submitted == 0) return;
      std::lock_guard lock(mutex);
      seen.push_back({Clock::now(), static_cast<double>(now - submitted) / 1000});
    };
  }
  std::vector<Picture> take() {
    std::lock_guard lock(mutex);
    return std::exchange(seen, {});
  }
};

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

std::vector<double> delaysOf(const std::vector<Shown::Picture>& pictures, Clock::time_point from = {},
                             Clock::time_point to = Clock::time_point::max()) {
  std::vector<double> delays;
  for (const auto& picture : pictures)
    if (picture.at >= from && picture.at < to) delays.push_back(picture.delayMs);
  return delays;
}

// A loopback link of `mbit` Mbit/s (0: as fast as loopback goes): a token
// bucket whose queue holds 100 ms, as a modest home router's would.
void shapeLink(int mbit) {
  const std::string command =
      mbit == 0 ? "tc qdisc del dev lo root 2>/dev/null"
                : "tc qdisc replace dev lo root tbf rate " + std::to_string(mbit) + "mbit burst " +
                      std::to_string(std::max(16, mbit * 2)) + "kb latency 100ms";
  if (std::system(command.c_str()) != 0 && mbit != 0) throw std::runtime_error("cannot shape loopback: " + command);
}

// The newest "stats" event's block of one side ("sender" or "receiver"), its video part.
Json newestVideoStats(test::Side& side, const char* block) {
  const auto events = side.events();
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    if (event->value("event", "") != "stats" || !event->contains(block)) continue;
    const auto& part = (*event)[block];
    if (part.contains("video")) return part["video"];
  }
  return Json::object();
}

double difference(const Json& after, const Json& before, const char* key) {
  return after.value(key, 0.0) - before.value(key, 0.0);
}

struct Media {
  const char* name;
  int width, height, fps, mbps;
};
constexpr Media k1080p60{"1080p60", 1920, 1080, 60, 20};
constexpr Media k720p30{"720p30", 1280, 720, 30, 20};

Json documentFor(const char* role, const Media& media) {
  auto document = test::role(role);
  document["media"]["width"] = media.width;
  document["media"]["height"] = media.height;
  document["media"]["fps"] = media.fps;
  document["media"]["bitrate_mbps"] = media.mbps;
  return document;
}

// One bound session streaming `media` until it is destroyed: the capture
// and audio threads submit at their rates, and the stack's rate is sampled
// every 100 ms from when media began.
class Session {
 public:
  explicit Session(const Media& media)
      : media_(media),
        ring_(pictures(media.width, media.height)),
        player_(documentFor("player", media)),
        hostDocument_(documentFor("host", media)) {
    shown_.submissions = &submissions_;
    pair_ = std::make_unique<test::Pair>(player_, hostDocument_, encoder_.hooks(), decoder_.hooks(),
                                         [this](test::Host& side) { shown_.watch(side); });
    test::connect(*pair_);
    const auto text = test::binding_text(test::binding_for(*pair_, player_, {"audio", "screen"}));
    if (test::bind(pair_->host, text) != 1 || test::bind(pair_->player, text) != 1)
      throw std::runtime_error("binding refused");
    if (!pair_->host.host.wait_until(test::has("media_ready"), 20s) ||
        !pair_->player.host.wait_until(test::has("media_ready"), 20s))
      throw std::runtime_error("media never ready");
    began_ = Clock::now();
    capture_ = std::thread([this] { captureLoop(); });
    audio_ = std::thread([this] { audioLoop(); });
    rates_ = std::thread([this] { rateLoop(); });
  }
  ~Session() {
    running_ = false;
    capture_.join();
    audio_.join();
    rates_.join();
  }

  // The stack's rate (Mbit/s) at `after` since media began, once that has passed.
  double rateAt(std::chrono::milliseconds after) {
    std::this_thread::sleep_until(began_ + after + 150ms);
    std::lock_guard lock(mutex_);
    for (const auto& [at, rate] : rateSamples_)
      if (at >= began_ + after) return rate;
    return 0;
  }
  // When, from `from` on, the sampled rate first satisfied `done`; seconds, or -1.
  template <class Done>
  double secondsUntilRate(Clock::time_point from, Done done) {
    std::lock_guard lock(mutex_);
    for (const auto& [at, rate] : rateSamples_)
      if (at >= from && done(rate)) return std::chrono::duration<double>(at - from).count();
    return -1;
  }

  ProductEncoder& encoder() { return encoder_; }
  Shown& shown() { return shown_; }
  test::Pair& pair() { return *pair_; }

 private:
  void captureLoop() {
    auto next = Clock::now();
    for (std::int64_t index = 0; running_; ++index) {
      // A copy of the ring's picture carries this submission's number.
      auto picture = PixelBuffer::create(zyl::platform::kPixelFormat420v, media_.width, media_.height);
      const auto& source = ring_[static_cast<std::size_t>(index % kRing)];
      std::copy_n(source.plane(0), source.stride(0) * media_.height, picture.plane(0));
      std::copy_n(source.plane(1), source.stride(1) * media_.height / 2, picture.plane(1));
      const auto code = static_cast<std::uint32_t>(index) & ((1u << kCodeBits) - 1);
      stamp(picture, code);
      auto* held = HeldPicture::hold(std::move(picture));
      const auto now = test::api().zyl_webrtc_now_us();
      submissions_.note(code, now);
      const auto record = held->record(now, 0, 1);
      test::api().zyl_webrtc_video(pair_->host.handle, &record);
      HeldPicture::release(held);
      next += std::chrono::microseconds(1'000'000 / media_.fps);
      std::this_thread::sleep_until(next);
    }
  }
  // The session carries audio too; its first packet opens the media fence.
  void audioLoop() {
    const std::vector<std::int16_t> silence(2 * 480, 0);
    auto next = Clock::now();
    while (running_) {
      test::api().zyl_webrtc_audio(pair_->host.handle, silence.data(), 480, test::api().zyl_webrtc_now_us());
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  }
  void rateLoop() {
    auto next = began_;
    while (running_) {
      {
        std::lock_guard lock(mutex_);
        rateSamples_.emplace_back(Clock::now(), encoder_.lastRate.load() / 1e6);
      }
      next += 100ms;
      std::this_thread::sleep_until(next);
    }
  }

  const Media media_;
  const std::vector<PixelBuffer> ring_;
  const Json player_;
  const Json hostDocument_;
  ProductEncoder encoder_;
  ProductDecoder decoder_;
  Submissions submissions_;
  Shown shown_;
  std::unique_ptr<test::Pair> pair_;
  Clock::time_point began_;
  std::atomic<bool> running_{true};
  std::mutex mutex_;
  std::vector<std::pair<Clock::time_point, double>> rateSamples_;
  std::thread capture_;
  std::thread audio_;
  std::thread rates_;
};

// Over `window`: pictures per second, delays, encode time and where the
// stack's own statistics put its time.
void measure(benchmark::State& state, Session& session, std::chrono::seconds window) {
  session.shown().take();
  stages().take();
  const auto picturesBefore = session.shown().pictures.load();
  const auto encodedBefore = session.encoder().encoded.load();
  const auto encodeBefore = session.encoder().encodeMicros.load();
  const auto sentBefore = newestVideoStats(session.pair().host, "sender");
  const auto receivedBefore = newestVideoStats(session.pair().player, "receiver");
  const auto start = Clock::now();
  std::this_thread::sleep_for(window);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const auto delays = delaysOf(session.shown().take());
  const auto sent = newestVideoStats(session.pair().host, "sender");
  const auto received = newestVideoStats(session.pair().player, "receiver");
  const auto encoded = session.encoder().encoded.load() - encodedBefore;
  state.counters["pictures_per_second"] = static_cast<double>(session.shown().pictures.load() - picturesBefore) / seconds;
  state.counters["submit_to_picture_p50_ms"] = percentile(delays, 0.5);
  state.counters["submit_to_picture_p90_ms"] = percentile(delays, 0.9);
  state.counters["encode_mean_ms"] =
      encoded > 0 ? static_cast<double>(session.encoder().encodeMicros.load() - encodeBefore) / 1000 / static_cast<double>(encoded) : 0;
  state.counters["stack_rate_mbps"] = session.encoder().lastRate.load() / 1e6;
  // Each hand-off's median: the stack's encoder queue, the encoder, the way
  // to the player's decoder (packets, pacer, network, jitter buffer), the
  // decoder, and the way from the decoder to the application.
  const auto spans = stages().take();
  const char* const kSpans[] = {"to_encoder_ms", "encode_ms", "encoded_to_decoder_ms", "decode_ms", "decoded_to_shown_ms"};
  for (std::size_t span = 0; span < spans.size(); ++span) state.counters[std::string("stage_") + kSpans[span]] = spans[span];
  // The stack's statistics: once a second, so over about the same window.
  state.counters["sent_mbps"] = difference(sent, sentBefore, "bytesSent") * 8 / seconds / 1e6;
  const double packets = difference(sent, sentBefore, "packetsSent");
  if (packets > 0) state.counters["stack_pacer_ms_per_packet"] = difference(sent, sentBefore, "totalPacketSendDelay") * 1000 / packets;
  const double emitted = difference(received, receivedBefore, "jitterBufferEmittedCount");
  if (emitted > 0) state.counters["stack_jitter_buffer_ms_per_frame"] = difference(received, receivedBefore, "jitterBufferDelay") * 1000 / emitted;
  const double packetsReceived = difference(received, receivedBefore, "packetsReceived");
  if (packetsReceived > 0)
    state.counters["stack_loss_percent"] = difference(received, receivedBefore, "packetsLost") * 100 / packetsReceived;
  const double decoded = difference(received, receivedBefore, "framesDecoded");
  if (decoded > 0) state.counters["stack_decode_ms_per_frame"] = difference(received, receivedBefore, "totalDecodeTime") * 1000 / decoded;
}

void BM_WebRTCVideo(benchmark::State& state, Media media, int linkMbit) {
  try {
    shapeLink(linkMbit);
    Session session(media);
    const double atOne = session.rateAt(1s);
    const double atThree = session.rateAt(3s);  // the rate's ramp and the encoder's warm-up
    for (auto _ : state) measure(state, session, 5s);
    state.counters["stack_rate_at_1s_mbps"] = atOne;
    state.counters["stack_rate_at_3s_mbps"] = atThree;
  } catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
  }
  shapeLink(0);
}

void BM_WebRTCLinkDrop(benchmark::State& state) {
  try {
    shapeLink(20);
    Session session(k1080p60);
    session.rateAt(5s);
    for (auto _ : state) {
      session.shown().take();
      std::this_thread::sleep_for(3s);
      const auto dropped = Clock::now();
      const double rateBefore = session.encoder().lastRate.load() / 1e6;
      shapeLink(1);
      std::this_thread::sleep_for(5s);
      const auto lowBefore = newestVideoStats(session.pair().host, "sender");
      std::this_thread::sleep_for(5s);
      const auto lowAfter = newestVideoStats(session.pair().host, "sender");
      const auto restored = Clock::now();
      shapeLink(20);
      std::this_thread::sleep_for(5s);
      stages().take();
      std::this_thread::sleep_for(5s);
      const auto end = Clock::now();
      const auto spans = stages().take();
      const char* const kAfter[] = {"after_to_encoder_ms", "after_encode_ms", "after_encoded_to_decoder_ms",
                                    "after_decode_ms", "after_decoded_to_shown_ms"};
      for (std::size_t span = 0; span < spans.size(); ++span) state.counters[kAfter[span]] = spans[span];
      state.counters["after_rate_mbps"] = session.encoder().lastRate.load() / 1e6;
      const auto pictures = session.shown().take();
      state.counters["before_p50_ms"] = percentile(delaysOf(pictures, {}, dropped), 0.5);
      state.counters["low_p50_ms"] = percentile(delaysOf(pictures, restored - 5s, restored), 0.5);
      state.counters["low_sent_mbps"] = difference(lowAfter, lowBefore, "bytesSent") * 8 / 5 / 1e6;
      state.counters["low_pictures_per_second"] = static_cast<double>(delaysOf(pictures, restored - 5s, restored).size()) / 5;
      state.counters["after_p50_ms"] = percentile(delaysOf(pictures, end - 5s, end), 0.5);
      state.counters["down_rate_s"] = session.secondsUntilRate(dropped, [](double rate) { return rate <= 1.0; });
      state.counters["rate_before_mbps"] = rateBefore;
      // Back up: within a fifth of where it was before the link dropped.
      state.counters["up_rate_s"] =
          session.secondsUntilRate(restored, [rateBefore](double rate) { return rate >= 0.8 * rateBefore; });
      double worst = 0;
      for (auto from = dropped; from + 500ms <= end; from += 250ms)
        worst = std::max(worst, percentile(delaysOf(pictures, from, from + 500ms), 0.5));
      state.counters["worst_half_second_p50_ms"] = worst;
    }
  } catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
  }
  shapeLink(0);
}

void registerAll() {
  for (const Media& media : {k1080p60, k720p30}) {
    for (const int link : {0, 20, 8, 3}) {
      const std::string name = std::string("BM_WebRTCVideo/") + media.name + "/" +
                               (link == 0 ? std::string("loopback") : std::to_string(link) + "Mbit");
      benchmark::RegisterBenchmark(name.c_str(), BM_WebRTCVideo, media, link)
          ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
  }
  benchmark::RegisterBenchmark("BM_WebRTCLinkDrop", BM_WebRTCLinkDrop)
      ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
