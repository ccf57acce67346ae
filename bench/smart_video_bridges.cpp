// The two video bridges between the WebRTC library and the platform codecs,
// under an established session over the peer library double.
//
// Bookkeeping per frame with a null codec that answers at once: the
// player's decode hook (stamp, hardware decoder, picture check, lease,
// hand-off to the session) beside the hardware decoder's own decode over
// the same null session, and the host's encode hook (stamp, retain,
// encoder, output to the session, completion, release) beside the
// hardware encoder's own encode over the same null session.
//
// 1080p H.264 High decoding to the lease hand-off, in frames per second
// (items/s, real time), beside the hardware decoder alone over the same
// libavcodec sessions.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/comparison.hpp"
#include "codec-preparation/tests/test_encoder.hpp"
#include "smart-client/session/smart_video_decoder.hpp"
#include "smart-client/session/tests/session_harness.hpp"
#include "stream-host/encoding/tests/helpers/scripted_encode_session.hpp"
#include "stream-host/smart/smart_video_backend.hpp"

namespace {

using zyl::platform::Json;
using zyl::platform::PixelBuffer;
namespace codec = zyl::codec;
namespace test = zyl::smart::test;

// The double records every call: forgotten now and then so a long run stays small.
constexpr std::int64_t kForgetEvery = 4'096;
// One small size serves the announced media, the null session's picture and the encoder's input,
// so that they agree with one another.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// Both null-codec decode benchmarks submit this same unit for each frame. NullDecodeSession
// ignores the compressed block it is given, so its contents matter only to the code in front of
// the session.
const std::vector<std::uint8_t> kKeyUnit = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 0, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65, 0x88};

// Starts from the test configuration's media settings and replaces just the size and frame rate,
// so the other settings stay as the session harness has them.
std::string media(int width, int height) {
  Json settings = test::localConfig().at("media");
  settings["width"] = width;
  settings["height"] = height;
  settings["fps"] = 60;
  return settings.dump();
}

// Answers every frame at once, on the submitting thread, with one picture.
class NullDecodeSession final : public codec::VideoDecodeSession {
 public:
  NullDecodeSession(Output output, PixelBuffer picture) : output_(std::move(output)), picture_(std::move(picture)) {}
  // The output runs before this returns, so the decoder is called back inside its own submit. The
  // reference goes back unchanged, which ties the answer to its frame.
  std::int32_t decodeFrame(codec::CompressedBlock, zyl::platform::MediaTime, std::uint64_t reference) override {
    output_(reference, 0, picture_);
    return 0;
  }
  // Nothing can be pending here, as each frame was answered within decodeFrame.
  void waitForAsynchronousFrames() override {}
  void invalidate() override {}

 private:
  Output output_;
  PixelBuffer picture_;
};

// The picture is made once, together with the factory, and each session the factory makes answers
// with it. Creating a picture is therefore no part of the time per frame.
codec::DecodeSessionFactory nullDecodeSessions() {
  return [picture = PixelBuffer::create(zyl::platform::kPixelFormat420v, kWidth, kHeight)](
             const codec::DecodeFormatDescription&, const codec::DecodeSessionSettings&,
             codec::VideoDecodeSession::Output output) {
    return std::make_unique<NullDecodeSession>(std::move(output), picture);
  };
}

void SmartDecoderNullCodec(benchmark::State& state) {
  // Declared before the decoder, so the session setup is destroyed after the decoder that uses it.
  test::EstablishedSession setup;
  zyl::smart::ZYLSmartVideoDecoder decoder(setup.session, nullDecodeSessions());
  const auto hooks = decoder.hooks();
  const std::string description = media(kWidth, kHeight);
  if (hooks.initialize(hooks.owner, description.data(), static_cast<std::uint32_t>(description.size())) != 1)
    throw std::runtime_error("not configured");
  std::uint32_t rtp = 0;
  for (auto _ : state) {
    // The stamp is raised before use, so frames carry 1, 2, 3 and so on rather than repeating one
    // value. The frame points into kKeyUnit and copies nothing.
    const zyl_webrtc_encoded frame{kKeyUnit.data(), static_cast<std::uint32_t>(kKeyUnit.size()), ++rtp, 1'000, 1, 1};
    if (hooks.decode(hooks.owner, nullptr, &frame) != 1) throw std::runtime_error("frame refused");
    // Runs at frames 4,096, 8,192 and so on. It is inside the timed loop, so its cost is spread
    // over that many frames.
    if (rtp % kForgetEvery == 0) setup.harness.forget();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SmartDecoderNullCodec);

// Feeds the same unit to the same kind of null session as SmartDecoderNullCodec but calls the
// decoder directly, so the difference between the two is what the hook adds.
void HardwareDecoderNullCodec(benchmark::State& state) {
  codec::ZYLHardwareVideoDecoder decoder(codec::kCodecH264, kWidth, kHeight, false, false, std::nullopt,
                                         [](PixelBuffer picture, std::uint64_t) { benchmark::DoNotOptimize(picture); },
                                         nullDecodeSessions());
  std::uint64_t stamp = 0;
  for (auto _ : state)
    if (!decoder.decode(kKeyUnit, ++stamp)) throw std::runtime_error("frame refused");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HardwareDecoderNullCodec);

// A compression session that answers each frame at once with a small
// non-key sample.
zyl::host::HardwareVideoEncoder::Platform nullEncoderPlatform(zyl::test::EncodeScript& script) {
  codec::EncodedSample sample;
  sample.data = {0, 0, 0, 2, 0x41, 0x9A};
  sample.notSync = true;
  // The script is filled in before its factory is taken below. It belongs to the caller, and both
  // benchmarks declare it ahead of the encoder that uses it, so it is destroyed later.
  script.sample = sample;
  script.hardware = true;
  zyl::host::HardwareVideoEncoder::Platform platform;
  platform.sessions = script.factory();
  return platform;
}

// Serves as both lifetime callbacks of a frame. The picture is a local that outlasts the loop, so
// there is nothing to count.
void noLifetime(void*) {}

void SmartBackendNullCodec(benchmark::State& state) {
  test::EstablishedSession setup;
  zyl::test::EncodeScript script;
  const auto backend = zyl::host::ZYLSmartVideoBackend::make(setup.session, nullEncoderPlatform(script));
  const auto hooks = backend->encoderHooks();
  const std::string settings = media(kWidth, kHeight);
  if (hooks.initialize(hooks.owner, settings.data(), static_cast<std::uint32_t>(settings.size())) != 1)
    throw std::runtime_error("not configured");
  auto picture = PixelBuffer::create(zyl::platform::kPixelFormat420v, kWidth, kHeight);
  // Only its address is used, as the argument for the lifetime callbacks; the value is never read.
  int lifetime = 0;
  std::int64_t capture = 0;
  for (auto _ : state) {
    ++capture;
    // One counter gives both stamps: the full 64-bit value, and the same value cut to 32 bits.
    const zyl_webrtc_frame frame{&picture,   kWidth,      kHeight,     capture, static_cast<std::uint32_t>(capture),
                                 &lifetime, &noLifetime, &noLifetime, 1};
    if (hooks.encode(hooks.owner, nullptr, &frame, 0) != 1) throw std::runtime_error("frame refused");
    if (capture % kForgetEvery == 0) setup.harness.forget();
  }
  // Called while the backend and the session still exist, since the hook is handed its owner
  // again.
  hooks.release(hooks.owner);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SmartBackendNullCodec);

void HardwareEncoderNullCodec(benchmark::State& state) {
  zyl::test::EncodeScript script;
  zyl::host::HardwareVideoEncoder::Settings settings;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.encoderMode = zyl::host::StreamEncoderMode::hardwareOnly;
  settings.tuning = zyl::host::StreamEncoderTuning::lowestLatency;
  settings.h264High = true;
  settings.output = [](std::vector<std::uint8_t> bytes, std::uint64_t, bool) { benchmark::DoNotOptimize(bytes); };
  // The settings are moved in, output handler included, so they must be complete before this line.
  zyl::host::HardwareVideoEncoder encoder(std::move(settings), nullEncoderPlatform(script));
  const auto picture = PixelBuffer::create(zyl::platform::kPixelFormat420v, kWidth, kHeight);
  std::int64_t capture = 0;
  // Times rise by one microsecond per frame, starting at 1, and the completion does nothing. The
  // hook path beside it has a completion and a release to carry out.
  for (auto _ : state) encoder.encode(picture, zyl::platform::MediaTime::microseconds(++capture), false, [] {});
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HardwareEncoderNullCodec);

// 1080p H.264 High, made once.
const codec::test::EncodedStream& fullHdStream() {
  // A function-local static is encoded on the first call and kept for the whole run. The
  // zerolatency tuning turns off B-frames and lookahead in x264, so no frame has to wait for a
  // later one to be decoded.
  static const auto stream = codec::test::encodeFrames(
      "libx264", 1920, 1080, "yuv420p", 30, {{"preset", "veryfast"}, {"tune", "zerolatency"}, {"profile", "high"}});
  return stream;
}

// Counts pictures after the decoder's output has returned.
struct Delivered {
  std::mutex lock;
  std::condition_variable changed;
  // Guarded by lock and never reset, so it runs on across iterations; decodeStream works from the
  // value it finds at its start.
  std::int64_t count = 0;

  // Wraps the libavcodec factory so that each callback is also counted. The sessions keep a
  // pointer to this object, so it has to outlive the decoder that holds them.
  codec::DecodeSessionFactory sessions() {
    return [this, real = codec::libavDecodeSessionFactory()](const codec::DecodeFormatDescription& format,
                                                               const codec::DecodeSessionSettings& settings,
                                                               codec::VideoDecodeSession::Output output) {
      return real(format, settings,
                  [this, output = std::move(output)](std::optional<std::uint64_t> reference, std::int32_t status,
                                                     PixelBuffer picture) {
                    // Forwarded first and without the lock: a count of n then means that n outputs
                    // have returned, hand-off included. The count rises whatever the status is.
                    output(reference, status, std::move(picture));
                    {
                      // The scope ends before the notification, so a woken waiter does not run
                      // straight into a held lock.
                      const std::lock_guard hold(lock);
                      ++count;
                    }
                    changed.notify_all();
                  });
    };
  }
  // Returns at once when the target is already reached, even a negative one. Ten seconds without
  // reaching it becomes an exception rather than a hang.
  void waitFor(std::int64_t target) {
    std::unique_lock hold(lock);
    if (!changed.wait_for(hold, std::chrono::seconds(10), [&] { return count >= target; }))
      throw std::runtime_error("pictures lost");
  }
};

// Submits every frame of the stream, waiting for pictures while `submit` is refused.
template <typename Submit>
void decodeStream(Delivered& delivered, Submit submit) {
  const auto& units = fullHdStream().units;
  std::int64_t before;
  {
    // Each pass ends by waiting for its last picture, so this is a settled base for the next one.
    const std::lock_guard hold(delivered.lock);
    before = delivered.count;
  }
  // A refused unit is offered again once at most 8 earlier ones are outstanding. With before = 100
  // and i = 20 the wait is for 112, leaving 8 of the 20 submitted. For i up to 8 the target does
  // not exceed before, so the retry follows immediately; the signed cast keeps that subtraction
  // from wrapping.
  for (std::size_t i = 0; i < units.size(); ++i)
    while (!submit(units[i])) delivered.waitFor(before + static_cast<std::int64_t>(i) - 8);
  // Drains the decoder, so the measured pass covers delivery of the pictures and not just
  // submission.
  delivered.waitFor(before + static_cast<std::int64_t>(units.size()));
}

void SmartDecoderFullHd(benchmark::State& state) {
  // Has the stream encoded now, before the timed loop first asks for it.
  fullHdStream();
  test::EstablishedSession setup;
  Delivered delivered;
  zyl::smart::ZYLSmartVideoDecoder decoder(setup.session, delivered.sessions());
  const auto hooks = decoder.hooks();
  const std::string description = media(1920, 1080);
  if (hooks.initialize(hooks.owner, description.data(), static_cast<std::uint32_t>(description.size())) != 1)
    throw std::runtime_error("not configured");
  std::uint32_t rtp = 0;
  for (auto _ : state) {
    decodeStream(delivered, [&](const std::vector<std::uint8_t>& unit) {
      const zyl_webrtc_encoded frame{unit.data(), static_cast<std::uint32_t>(unit.size()), ++rtp, 1'000, 0, 1};
      // Three outcomes: a negative result is an error and ends the run, 1 means taken, and
      // anything else makes decodeStream wait and retry. A retry takes a new stamp, so stamps may
      // skip values but do not repeat.
      const auto result = hooks.decode(hooks.owner, nullptr, &frame);
      if (result < 0) throw std::runtime_error("frame refused");
      return result == 1;
    });
    // The records are dropped once per pass, after its pictures have arrived.
    setup.harness.forget();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fullHdStream().units.size()));
}
BENCHMARK(SmartDecoderFullHd)->UseRealTime()->Unit(benchmark::kMillisecond);

void HardwareDecoderFullHd(benchmark::State& state) {
  fullHdStream();
  Delivered delivered;
  codec::ZYLHardwareVideoDecoder decoder(codec::kCodecH264, 1920, 1080, false, false, std::nullopt,
                                         [](PixelBuffer picture, std::uint64_t) { benchmark::DoNotOptimize(picture); },
                                         delivered.sessions());
  std::uint64_t stamp = 0;
  // The stamp also rises on refused attempts, as in SmartDecoderFullHd, so both sides treat
  // retries alike.
  for (auto _ : state)
    decodeStream(delivered, [&](const std::vector<std::uint8_t>& unit) { return decoder.decode(unit, ++stamp); });
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fullHdStream().units.size()));
}
BENCHMARK(HardwareDecoderFullHd)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Each pair names the bridge first and its anchor second. Names must match the reported ones:
  // the library adds "/real_time" where UseRealTime is set, which here is just the full HD pair.
  return zyl::bench::runComparisons(argc, argv,
                                    {{"SmartDecoderNullCodec", "HardwareDecoderNullCodec"},
                                     {"SmartBackendNullCodec", "HardwareEncoderNullCodec"},
                                     {"SmartDecoderFullHd/real_time", "HardwareDecoderFullHd/real_time"}});
}
