/*
 * Sends one frame at a time round a loop: the encoder's callback hands each access unit to a
 * decoder, whose callback records whether the picture came back as expected. Both callbacks report
 * through one shared frames object, where a lock guards the validity flag and a semaphore wakes
 * the waiting probe. The decoder is built first because the encoder's callback needs it. Refusals
 * and exceptions both end up as the reason text of an unsupported result, so callers read a result
 * and need no error handling.
 */
#include "stream-core/device-media/device_codec_encode_probe.hpp"

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "codec-preparation/hardware_video_decoder.hpp"
#include "platform/clock.hpp"
#include "smart-bridge/media/media_rules.hpp"
#include "stream-core/device-media/video_encoder.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-core/receiver/probe_decoder.hpp"

namespace zyl::core {
namespace {

// The limit applies to each frame separately and starts once encode has returned, so a slow first
// frame takes nothing from the next one's allowance.
constexpr auto kFrameDeadline = std::chrono::milliseconds(800);
constexpr int kFrames = 3;

constexpr const char* kNoAV1 = "This ZYL Host output path does not implement AV1 encoding";
constexpr const char* kOnly8BitSDR = "This ZYL Host output path implements H.264 and HEVC 8-bit SDR 4:2:0";
constexpr const char* kInvalidProfile = "Invalid video profile";
constexpr const char* kPropertyUnavailable = "ZYL encoder configuration property is unavailable: ";
constexpr const char* kSurfaceFailed = "Probe surface allocation failed";
constexpr const char* kNoKeyFrame = "No matching decoded encoder keyframe within the probe deadline";
constexpr const char* kRealtimeNotValidated = "Requested realtime FPS was not validated";
constexpr const char* kSupported = "Native hardware encoder produced matching, decodable startup keyframes";
constexpr const char* kHintsNotApplied = "; backend does not apply optional hints: ";
constexpr std::int32_t kPropertyUnsupportedStatus = -12900;

// The flag is cleared before the release, so the thread woken by the semaphore sees the failure.
// Releasing on failure also spares the probe the rest of its deadline.
void failFrame(ZYLCodecProbeFrames& frames) {
  {
    std::lock_guard guard(frames.lock);
    frames.valid = false;
  }
  frames.ready.release();
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += (out.empty() ? "" : ", ") + text;
  return out;
}

// What a probe found, before encode adds the codec and profile. The unavailable list is filled
// only on success; a refusal leaves it empty.
struct Outcome {
  std::string reason;
  bool supported = false;
  std::vector<std::string> unavailable;
};

Outcome refused(std::string reason) { return {std::move(reason), false, {}}; }

// Returns a refusal for each failure it foresees and lets other exceptions pass to encode, which
// turns them into refusals too. The first checks need neither encoder nor decoder, so an
// unsuitable request costs nothing.
Outcome probe(std::uint32_t codecNumber, const ZYLDeviceCodecProfile& profile, codec::EncodeSessionFactory encoders,
              codec::DecodeSessionFactory decoders) {
  if (codecNumber != codec_number::kH264 && codecNumber != codec_number::kHEVC) return refused(kNoAV1);
  if (profile.hdr || profile.chroma444 || profile.bitDepth != 8) return refused(kOnly8BitSDR);
  if (!video::profile_in_bounds(profile.native()) || profile.bitrate < 1) return refused(kInvalidProfile);

  // Both callbacks hold the frames: a late one after the probe ended touches only them.
  const auto frames = std::make_shared<ZYLCodecProbeFrames>();
  const int width = static_cast<int>(profile.width);
  const int height = static_cast<int>(profile.height);
  auto decoder = std::make_shared<codec::ZYLHardwareVideoDecoder>(
      static_cast<std::uint8_t>(codecNumber), profile.width, profile.height, false, false, std::nullopt,
      [frames, width, height](platform::PixelBuffer picture, std::uint64_t) {
        // The picture itself is tested first, since a decode can report without one. Size and
        // pixel format must both be those of the request.
        const bool matches = picture && picture.width() == width && picture.height() == height &&
                             picture.format() == platform::kPixelFormat420v;
        {
          std::lock_guard guard(frames->lock);
          // Combining with the old value keeps an earlier failure: a good picture cannot make the
          // probe valid again.
          frames->valid = frames->valid && matches;
        }
        frames->ready.release();
      },
      std::move(decoders));

  ZYLVideoEncoderConfiguration configuration;
  configuration.codec = codecNumber == codec_number::kH264 ? ZYLVideoEncoderCodec::h264 : ZYLVideoEncoderCodec::hevc;
  configuration.width = profile.width;
  configuration.height = profile.height;
  configuration.framesPerSecond = profile.fps;
  configuration.bitrate = profile.bitrate;
  configuration.mainProfile = false;
  configuration.maximumFrameDelayCount = profile.maximumFrameDelayCount;
  configuration.prioritizeEncodingSpeed = profile.prioritizeEncodingSpeed;
  configuration.lowLatencyRateControl = profile.lowLatency;
  // The encoder's callback holds the decoder weakly, so an access unit arriving after the probe
  // has returned finds no decoder and only marks the shared frames.
  std::weak_ptr<codec::ZYLHardwareVideoDecoder> weakDecoder = decoder;
  std::optional<ZYLVideoEncoder> encoder;
  try {
    encoder.emplace(
        configuration,
        [frames, weakDecoder](std::vector<std::uint8_t> accessUnit, std::uint64_t micros, bool keyFrame) {
          const auto target = weakDecoder.lock();
          // Each frame is requested as a key frame, so an access unit that is not one counts as a
          // failure, as does an empty one.
          if (accessUnit.empty() || !keyFrame || !target) return failFrame(*frames);
          try {
            // A decode that is refused or throws may never reach the decoder's callback, so the
            // failure is signalled here; otherwise the probe would wait out its deadline. Catching
            // here also keeps the exception out of the encoder that called.
            if (!target->decode(accessUnit, micros)) failFrame(*frames);
          } catch (const std::exception&) {
            failFrame(*frames);
          }
        },
        ZYLVideoEncoder::Failure{}, ZYLVideoEncoder::ForceKeyFrame{}, std::move(encoders));
  } catch (const ZYLAppleHostError& error) {
    decoder->invalidate();
    // Only this kind with this status is reported by the property's name; other encoder errors
    // keep their own text.
    if (error.kind() == ZYLAppleHostError::Case::encoderPropertyUnavailable &&
        error.status() == kPropertyUnsupportedStatus) {
      return refused(kPropertyUnavailable + error.property());
    }
    return refused(error.text());
  }
  // From here every exit ends the encoder, then the decoder.
  const auto finish = [&](Outcome outcome) {
    // The encoder feeds the decoder, so it is ended first.
    encoder->invalidate();
    decoder->invalidate();
    return outcome;
  };

  ZYLVideoSample sample;
  try {
    sample.image = platform::PixelBuffer::create(platform::kPixelFormatBGRA, width, height);
  } catch (const std::exception&) {
    return finish(refused(kSurfaceFailed));
  }
  const auto fps = static_cast<std::int32_t>(profile.fps);
  platform::Nanoseconds afterFirst{};
  for (int i = 0; i < kFrames; ++i) {
    // Times are fractions of a second in units of the frame rate: at 60 fps the three frames start
    // at 0/60, 1/60 and 2/60, each lasting 1/60.
    sample.presentation = {i, fps};
    sample.duration = {1, fps};
    if (encoder->encode(sample, kImageOrientationUp, std::nullopt, true) != 0) return finish(refused(kNoKeyFrame));
    // Waiting here keeps a single frame in flight, so the time measured below covers whole round
    // trips one after another. A failed frame also wakes this wait, which is why the flag is read
    // afterwards.
    if (!frames->ready.try_acquire_for(kFrameDeadline)) return finish(refused(kNoKeyFrame));
    {
      std::lock_guard guard(frames->lock);
      if (!frames->valid) return finish(refused(kNoKeyFrame));
    }
    // The clock starts only after the first round trip, which keeps the start-up cost of both
    // sessions out of the speed test.
    if (i == 0) afterFirst = platform::monotonicNow();
  }
  const auto elapsed = platform::monotonicNow() - afterFirst;
  // Two frame times for the two remaining frames: at 60 fps the limit is 33,333,333 ns, at 30 fps
  // 66,666,666 ns.
  if (elapsed > platform::Nanoseconds(2'000'000'000 / profile.fps)) return finish(refused(kRealtimeNotValidated));

  // The list is read while the encoder is still running, before finish ends it. Hints that were
  // not applied extend the reason but do not make the probe fail.
  Outcome success{kSupported, true, encoder->unavailableProperties()};
  if (!success.unavailable.empty()) success.reason += kHintsNotApplied + joined(success.unavailable);
  return finish(std::move(success));
}

}  // namespace

ZYLDeviceCodecResult ZYLDeviceCodecEncodeProbe::encode(std::uint32_t codec, const ZYLDeviceCodecProfile& profile) {
  return encode(codec, profile, codec::libavEncodeSessionFactory(), codec::libavDecodeSessionFactory());
}

ZYLDeviceCodecResult ZYLDeviceCodecEncodeProbe::encode(std::uint32_t codec, const ZYLDeviceCodecProfile& profile,
                                                       codec::EncodeSessionFactory encoders,
                                                       codec::DecodeSessionFactory decoders) {
  Outcome outcome;
  try {
    outcome = probe(codec, profile, std::move(encoders), std::move(decoders));
  } catch (const std::exception& error) {
    outcome = refused(error.what());  // a single test never throws
  }
  return {codec, "Encode", outcome.supported ? "Supported" : "Unsupported", std::move(outcome.reason), profile,
          std::move(outcome.unavailable), std::nullopt};
}

void installDeviceCodecProbes() {
  static std::once_flag once;
  // Safe to reach from several threads: one runs the installation and the others wait until it is
  // done.
  std::call_once(once, [] {
    ZYLDeviceCodecCapabilities::installProbes(
        {.decode = [](std::uint32_t codec, const ZYLDeviceCodecProfile& profile,
                      bool rtpH264High) { return ZYLProbeDecoder(codec, profile, rtpH264High); },
         .encode = [](std::uint32_t codec, const ZYLDeviceCodecProfile& profile) {
           return ZYLDeviceCodecEncodeProbe::encode(codec, profile);
         }});
  });
}

}  // namespace zyl::core
