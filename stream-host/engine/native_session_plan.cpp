/*
 * Turns a stream profile and a player's capability into concrete numbers, a codec and the opening
 * bytes of the stream. The encoder bitrate comes first, because the codec choice passes it to the
 * media product rule. The hello is built last from a profile whose codec has been resolved.
 * Nothing here keeps state between calls.
 */
#include "stream-host/engine/native_session_plan.hpp"

#include <algorithm>

#include "smart-bridge/media/zyl_media.h"
#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/capability.hpp"
#include "stream-core/protocol/hello.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/codecs/runtime_codec_profile.hpp"

namespace zyl::host {
namespace {

using Flags = core::ZYLCapabilityFlags;

constexpr std::int64_t kMaximumParityShare = 80;
constexpr std::int64_t kKbitPerChannel = 256;
constexpr std::int64_t kMaximumOverheadKbit = 500;

// Asks the shared media rule about one codec with the given profile. A reason of 0 means there is
// no objection, and any other value counts as a refusal.
bool allowed(std::uint32_t codec, const RuntimeCodecProfile& profile) {
  ZYLMediaSelection selection{};
  selection.codec = codec;
  selection.mode = 0;
  selection.profile = profile.native();
  return ZYLMediaProductReason(&selection) == 0;
}

// Limits a value to what the hello's 16-bit fields can hold instead of letting it wrap: 70000
// becomes 65535 and -1 becomes 0.
std::uint16_t u16Clamped(std::int64_t value) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 65535)); }

}  // namespace

std::int64_t encoderBitrateMbps(std::int64_t totalMbps, bool playerTakesParity, std::int64_t parityPercentage,
                                int audioChannels) {
  // Works in kbit/s so that the shares keep their precision. For 20 Mbit/s with 20 % parity and
  // stereo: 20000 becomes 16000, minus 512 for audio is 15488, minus 500 overhead is 14988, which
  // gives 14.
  std::int64_t total = std::max<std::int64_t>(totalMbps, 1) * 1000;
  if (playerTakesParity && parityPercentage >= 0 && parityPercentage <= kMaximumParityShare)
    total = total * (100 - parityPercentage) / 100;
  total -= std::min<std::int64_t>(total / 5, audioChannels * kKbitPerChannel);
  total -= std::min<std::int64_t>(total / 10, kMaximumOverheadKbit);
  // Rounds down but never to 0. A total of 1 Mbit/s in stereo without parity leaves 720 kbit/s and
  // still returns 1.
  return total > 999 ? total / 1000 : 1;
}

std::int64_t wireBitrateMbps(std::int64_t totalMbps) {
  // The inner limit handles zero or negative totals, the outer one the rounding: 20 gives 19,
  // while 1 gives 95 / 100 = 0 and is raised to 1.
  return std::max<std::int64_t>(1, std::max<std::int64_t>(totalMbps, 1) * 95 / 100);
}

int maximumAudioChannels(const ZYLCapability& capability) {
  if (capability.has(Flags::audio71)) return 8;
  if (capability.has(Flags::audio51)) return 6;
  return 2;
}

StreamVideoCodec selectCodec(const StreamProfile& profile, std::int64_t encoderMbps, const ZYLCapability& capability) {
  const bool hdr = profile.dynamicRange == StreamDynamicRange::hdr;
  const RuntimeCodecProfile asked{profile.width,
                                  profile.height,
                                  profile.fps,
                                  hdr ? 10 : 8,
                                  encoderMbps * 1'000'000,
                                  profile.encoderTuning == StreamEncoderTuning::automatic ||
                                      profile.encoderTuning == StreamEncoderTuning::lowestLatency,
                                  hdr,
                                  profile.chromaSampling == StreamChromaSampling::yuv444,
                                  false};
  // The two flags work in opposite directions: HEVC has to be announced, while H.264 is assumed
  // unless the player rules it out.
  const bool hevc = capability.has(Flags::hevc) && allowed(ZYLVideoCodecHEVC, asked);
  const bool h264 = !capability.has(Flags::noAVC) && allowed(ZYLVideoCodecH264, asked);
  switch (profile.videoCodec) {
    case StreamVideoCodec::automatic:
      if (hevc) return StreamVideoCodec::hevc;
      if (h264) return StreamVideoCodec::h264;
      break;
    // A codec named by the profile has no fallback. If it is not allowed, control leaves the
    // switch and throws.
    case StreamVideoCodec::hevc:
      if (hevc) return StreamVideoCodec::hevc;
      break;
    case StreamVideoCodec::h264:
      if (h264) return StreamVideoCodec::h264;
      break;
  }
  throw noMediaProfile();
}

core::Bytes streamHello(const StreamProfile& profile, int audioChannels, bool gamepadReady) {
  core::ZYLHello::Fields fields;
  fields.width = u16Clamped(profile.width);
  fields.height = u16Clamped(profile.height);
  fields.framesPerSecond = u16Clamped(profile.fps);
  // Anything other than HEVC is written as H.264, automatic included, so the codec must be
  // resolved before this call.
  fields.codec = profile.videoCodec == StreamVideoCodec::hevc ? core::ZYLHello::codecHEVC : core::ZYLHello::codecH264;
  fields.audioChannels = static_cast<std::uint8_t>(std::clamp(audioChannels, 0, 8));
  fields.chroma444 = profile.chromaSampling == StreamChromaSampling::yuv444;
  fields.hdr = profile.dynamicRange == StreamDynamicRange::hdr;
  fields.extendedGamepad = gamepadReady;
  return core::ZYLHello(fields).encoded();
}

core::Bytes hdrMetadataBlock() {
  // BT.2020 red, green, blue, D65; 1,000 cd/m² down to 0.005 cd/m²; MaxCLL
  // 1,000 and MaxFALL 400 cd/m².
  constexpr std::uint16_t values[12] = {35400, 14600, 8500, 39850, 6550, 2300, 15635, 16450, 1000, 50, 1000, 400};
  // The result is 25 bytes: the leading zero and twelve 16-bit values. The first, 35400, stands
  // for 35400 × 0.00002 = 0.708, the x coordinate of red, so the order of the array is the order
  // on the wire.
  core::Bytes block{0};
  for (const std::uint16_t value : values) core::appendU16(block, value);
  return block;
}

platform::DomainFailure missingHEVCDecoder() {
  return platform::DomainFailure({"ZYLHost", 8, "TV tidak menyediakan decoder HEVC yang diperlukan profil ini"});
}

platform::DomainFailure noMediaProfile() { return platform::DomainFailure({"ZYLHost", 8, Tr("pc_media_no_profile")}); }

platform::DomainFailure missing444Decoder() {
  return platform::DomainFailure({"ZYLStream", 444, Tr("mac_error_444_receiver")});
}

}  // namespace zyl::host
