/*
 * Checks in practice whether a decoder can handle a profile, by feeding it one built-in sample
 * three times and judging the pictures that come back. The public functions wrap runProbe, which
 * answers with a text; that text becomes the result's reason and also decides its support. The
 * decoder's output callback and the probing thread meet in a shared frames record: the callback
 * stores its verdict and signals, and the probe waits for that signal before it submits the next
 * sample.
 */
#include "stream-core/receiver/probe_decoder.hpp"

#include <chrono>
#include <memory>
#include <string>

#include "platform/clock.hpp"
#include "smart-bridge/media/media_rules.hpp"
#include "stream-core/receiver/codec_samples.hpp"
#include "stream-core/receiver/impl/decoder_availability.hpp"
#include "stream-core/receiver/receiver_records.hpp"
#include "stream-core/receiver/video_decoder.hpp"

namespace zyl::core {
namespace {

// Applies to each picture separately; the wait starts anew after every decode call.
constexpr auto kFrameDeadline = std::chrono::milliseconds(800);

constexpr const char* kInvalidProfile = "Invalid video profile";
constexpr const char* kDecoderUnavailable = "Hardware decoder is not available";
constexpr const char* kNoSample = "No sample for this exact profile";
constexpr const char* kNoMatchingFrame = "No matching frame within the probe deadline";
constexpr const char* kRealtimeNotValidated = "Requested realtime FPS was not validated";
constexpr const char* kMatchingFrames = "Hardware decoder produced matching frames";

const CodecSample* sampleFor(std::uint32_t codec, const ZYLCodecProfile& p, bool rtpH264High) {
  if (p.chroma444 != 0) return nullptr;
  if (rtpH264High) {
    // The real-time table holds 8-bit H.264 only.
    if (codec != 2 || p.bitDepth != 8 || p.hdr != 0) return nullptr;
    return findRtcHighSample(p.width, p.height);
  }
  // Tested before the cast below, which would otherwise fold a large value onto a real codec: 258
  // would become 2.
  if (codec > 0xFF) return nullptr;
  return findCodecSample(static_cast<std::uint8_t>(codec), p.width, p.height, p.bitDepth);
}

std::string runProbe(std::uint32_t codec, const ZYLDeviceCodecProfile& profile, bool rtpH264High,
                     codec::DecodeSessionFactory sessions) {
  const ZYLCodecProfile native = profile.native();
  if (!video::profile_in_bounds(native)) return kInvalidProfile;
  if (!impl::decoderAvailable(codec)) return kDecoderUnavailable;
  const CodecSample* sample = sampleFor(codec, native, rtpH264High);
  if (sample == nullptr) return kNoSample;

  // Shared with the output callback, which holds its own reference, so the record lives as long as
  // the callback does.
  auto frames = std::make_shared<ZYLCodecProbeFrames>();
  const int width = static_cast<int>(native.width);
  const int height = static_cast<int>(native.height);
  const std::uint32_t bitDepth = native.bitDepth;
  auto output = [frames, width, height, bitDepth](platform::PixelBuffer picture, std::uint64_t) {
    // A format other than X420 counts as 8-bit, so a 10-bit profile fails when the decoder
    // delivers 8-bit pictures.
    const std::uint32_t depth = picture.format() == platform::kPixelFormatX420 ? 10 : 8;
    const bool matches = picture && picture.width() == width && picture.height() == height && depth == bitDepth;
    {
      std::lock_guard guard(frames->lock);
      // Sticky: after one mismatch a later good picture cannot make it true again.
      frames->valid = frames->valid && matches;
    }
    // Released after the verdict is stored, so a woken waiter reads a value that includes this
    // picture.
    frames->ready.release();
  };
  // The casts lose nothing: sampleFor found a sample, so the codec fits in a byte.
  ZYLVideoDecoder decoder(static_cast<std::uint8_t>(codec), native.width, native.height, native.hdr != 0,
                          native.chroma444 != 0, std::nullopt, output, std::move(sessions));

  const auto waitForMatchingFrame = [&] {
    if (!frames->ready.try_acquire_for(kFrameDeadline)) return false;
    std::lock_guard guard(frames->lock);
    return frames->valid;
  };

  platform::Nanoseconds firstFrame{};
  platform::Nanoseconds thirdFrame{};
  try {
    for (std::uint64_t index = 0; index < 3; ++index) {
      // Timestamps in microseconds at the profile's rate: 0, 16,666 and 33,333 at 60 FPS.
      decoder.decode(sample->accessUnit, index * 1'000'000 / native.fps);
      if (!waitForMatchingFrame()) {
        decoder.decoder.invalidate();
        return kNoMatchingFrame;
      }
      if (index == 0) firstFrame = platform::monotonicNow();
      if (index == 2) thirdFrame = platform::monotonicNow();
    }
  } catch (const ZYLStreamReceiverError& error) {
    decoder.decoder.invalidate();
    return error.description();
  }
  decoder.decoder.invalidate();
  // Three pictures span two frame intervals, so at 120 FPS the limit is 16,666,666 ns. Counting
  // from the first picture leaves the decoder's warm-up out of the measure.
  const auto allowed = platform::Nanoseconds(2'000'000'000 / native.fps);
  if (thirdFrame - firstFrame > allowed) return kRealtimeNotValidated;
  return kMatchingFrames;
}

}  // namespace

ZYLDeviceCodecResult ZYLProbeDecoder(std::uint32_t codec, const ZYLDeviceCodecProfile& profile, bool rtpH264High) {
  return ZYLProbeDecoder(codec, profile, rtpH264High, codec::libavDecodeSessionFactory());
}

ZYLDeviceCodecResult ZYLProbeDecoder(std::uint32_t codec, const ZYLDeviceCodecProfile& profile, bool rtpH264High,
                                     codec::DecodeSessionFactory sessions) {
  ZYLDeviceCodecResult result;
  result.codec = codec;
  result.operation = "Decode";
  result.profile = profile;
  if (rtpH264High) result.rtpH264High = true;
  try {
    result.reason = runProbe(codec, profile, rtpH264High, std::move(sessions));
  } catch (const std::exception& error) {
    // Building the decoder's session (a failure there is the decoder's own).
    result.reason = error.what();
  }
  // Matching pictures that came too slowly carry another reason and so count as unsupported.
  result.support = result.reason == kMatchingFrames ? "Supported" : "Unsupported";
  return result;
}

}  // namespace zyl::core
