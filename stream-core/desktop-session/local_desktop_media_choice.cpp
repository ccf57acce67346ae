/*
 * Picks the codec, size and bitrate a local desktop session streams. Encoder profiles are crossed
 * with the decoder rows and the transport's codecs to make candidates, and the shared media policy
 * chooses among them or refuses. The two settings checks at the end put a single hypothetical
 * selection to the same policy without any device data. Bitrates arrive in megabits and go into
 * the policy's records in bits, so ranges are checked before the values are narrowed to 32 bits.
 */
#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <utility>

#include "smart-bridge/media/media_rules.hpp"
#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/protocol/clamped_u32.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/video_encoder_codec.hpp"

namespace zyl::core {

namespace {

constexpr std::int64_t kMegabit = 1'000'000;
constexpr std::int64_t kMostU32 = std::numeric_limits<std::uint32_t>::max();

struct Codec {
  std::string_view name;
  std::uint32_t number;
  std::uint16_t bit;
};
// Also the order in which candidates are made.
constexpr std::array<Codec, 3> kCodecs{{{"h264", codec_number::kH264, video::h264_bit},
                                        {"hevc", codec_number::kHEVC, video::hevc_bit},
                                        {"av1", codec_number::kAV1, video::av1_bit}}};

std::uint32_t codecNumber(std::string_view name) {
  for (const Codec& codec : kCodecs)
    if (codec.name == name) return codec.number;
  // "auto" ends here too, as does any name outside the table, so 0 means that no particular codec
  // was named.
  return 0;
}

std::uint16_t codecBit(std::uint32_t number) {
  for (const Codec& codec : kCodecs)
    if (codec.number == number) return codec.bit;
  return 0;
}

// The limit is held in 64 bits, which keeps both comparisons signed: a negative value is refused
// instead of turning into a large unsigned one.
bool fitsU32(std::int64_t value) { return value >= 0 && value <= kMostU32; }

// Normal mode, low latency, 4:2:0, limited range: the only media a local
// desktop session streams.
ZYLMediaSelection selection(std::uint32_t codec, std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                            std::uint32_t bitrate, bool hdr = false) {
  // HDR changes two members together, the bit depth from 8 to 10 and the flag from 0 to 1.
  const ZYLCodecProfile profile{width, height, fps, hdr ? 10U : 8U, bitrate, 1, hdr ? std::uint8_t{1} : std::uint8_t{0}, 0};
  return ZYLMediaSelection{codec, video::normal_mode, profile, 0};
}

// A decode row counts on the smart engine's RTP path only with the H.264
// High-profile proof for H.264 and without it for the others; on the native
// path only without it.
bool passesRtpRule(const ZYLDeviceCodecResult& row, std::uint32_t route) {
  if (route == 0) return !row.rtpH264High.value_or(false);
  // An absent proof is not equal to true, so an H.264 row without one is refused here, whereas the
  // value_or(false) tests treat absence as no proof and let the row pass.
  if (row.codec == codec_number::kH264) return row.rtpH264High == true;
  return !row.rtpH264High.value_or(false);
}

// Collects the codec bits of the rows that match exactly. Size and frame rate are not treated as
// upper bounds: a row for 1920x1080 at 60 says nothing here about 1280x720 or about 30 fps.
std::uint16_t decoderMask(const std::vector<ZYLDeviceCodecResult>& rows, std::uint32_t width, std::uint32_t height,
                          std::int64_t fps, std::uint32_t route) {
  std::uint16_t mask = 0;
  for (const ZYLDeviceCodecResult& row : rows) {
    const ZYLDeviceCodecProfile& p = row.profile;
    if (row.operation != "Decode" || !row.supported() || !p.lowLatency || p.hdr || p.chroma444 || p.bitDepth != 8)
      continue;
    if (p.width != width || p.height != height || p.fps != fps || !passesRtpRule(row, route)) continue;
    mask = static_cast<std::uint16_t>(mask | codecBit(row.codec));
  }
  return mask;
}

}  // namespace

ZYLLocalDesktopSession::MediaChoice ZYLLocalDesktopSession::selectMedia(
    std::span<const ZYLAppleLocalEncoderProfile> profiles, const std::vector<ZYLDeviceCodecResult>& decoderRows,
    std::int64_t fps, std::optional<std::int64_t> bitrate, std::string_view codec, std::uint16_t transportCodecs,
    std::uint32_t route, std::int64_t maxWidth, std::int64_t maxHeight, std::int64_t maxRate,
    bool automaticResolution, bool detectedEncoders) {
  const std::uint32_t number = codecNumber(codec);
  // The wish is capped by the limit: 80 with a maxRate of 50 gives 50, and no wish gives 50 as
  // well.
  const std::int64_t target = bitrate ? std::min(*bitrate, maxRate) : maxRate;
  if (target < 3 || maxWidth < 2 || maxHeight < 2) throw ZYLControlError::invalidResponse();
  // The policy's records are 32-bit: refuse what would wrap.
  if (!fitsU32(fps) || !fitsU32(maxWidth) || !fitsU32(maxHeight) || !fitsU32(target * kMegabit))
    throw ZYLControlError::invalidRequest();

  std::vector<ZYLMediaCandidate> candidates;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint16_t> decodable;  // by size, scanned once each
  for (const ZYLAppleLocalEncoderProfile& profile : profiles) {
    // Profiles are held to maxRate, not to the capped wish: with a wish of 20 and a maxRate of 50,
    // a 40 megabit profile still becomes a candidate, and the policy weighs it against the
    // request.
    if (profile.width < 2 || profile.height < 2 || profile.width > maxWidth || profile.height > maxHeight ||
        profile.bitrate_mbps > maxRate || !fitsU32(profile.bitrate_mbps * kMegabit))
      continue;
    const auto size = std::make_pair(profile.width, profile.height);
    // Frame rate and route are fixed for the whole call, so the mask depends on the size alone and
    // profiles that differ only in bitrate share one scan.
    auto found = decodable.find(size);
    if (found == decodable.end())
      found = decodable.emplace(size, decoderMask(decoderRows, profile.width, profile.height, fps, route)).first;
    for (const Codec& entry : kCodecs) {
      if (codec != "auto" && entry.number != number) continue;
      // A bit survives only if the decoder rows and the transport both have it; the encoder's
      // masks are tested next.
      const auto usable = static_cast<std::uint16_t>(entry.bit & found->second & transportCodecs);
      ZYLMediaCandidate candidate{};
      // Tested before the unknown mask, so a codec present in both counts as supported. An unknown
      // encoder is offered only when detectedEncoders is set, and it carries a runtimeValidation
      // of 2 instead of 0.
      if ((usable & profile.codec_mask) != 0) {
        candidate.encoder = ZYLCodecSupportSupported;
        candidate.runtimeValidation = 0;
      } else if (detectedEncoders && (usable & profile.unknown_mask) != 0) {
        candidate.encoder = ZYLCodecSupportUnknown;
        candidate.runtimeValidation = 2;
      } else {
        continue;
      }
      // Neither cast can wrap: the frame rate was range-checked on entry and the bitrate in the
      // skip test above.
      candidate.media = selection(entry.number, profile.width, profile.height, static_cast<std::uint32_t>(fps),
                                  static_cast<std::uint32_t>(profile.bitrate_mbps * kMegabit));
      candidate.decoder = ZYLCodecSupportSupported;
      candidates.push_back(candidate);
    }
  }

  // The request describes the upper limits, with codec 0 for "auto", while the candidates describe
  // what the devices offer.
  const ZYLMediaSelection request =
      selection(number, static_cast<std::uint32_t>(maxWidth), static_cast<std::uint32_t>(maxHeight),
                static_cast<std::uint32_t>(fps), static_cast<std::uint32_t>(target * kMegabit));
  ZYLMediaConstraints constraints{};
  constraints.codecMask = transportCodecs;
  // The last flag is 1 only when the caller named no bitrate.
  const ZYLMediaPlayerRules rules{route, automaticResolution ? std::uint8_t{1} : std::uint8_t{0},
                                  bitrate ? std::uint8_t{0} : std::uint8_t{1}};
  // More candidates than the policy takes are refused by it as an invalid list.
  const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(candidates.size(), ZYL_MEDIA_CANDIDATE_LIMIT + 1));
  const ZYLMediaEvaluation evaluation =
      ZYLMediaEvaluateCandidates(&request, &constraints, candidates.data(), count, &rules);
  if (evaluation.status == ZYLMediaStatusChosen) {
    // Turns the chosen number back into a name, which for "auto" is the codec really picked. A
    // number outside the table falls through to invalidRequest.
    for (const Codec& entry : kCodecs)
      if (entry.number == evaluation.selection.codec) return MediaChoice{std::string(entry.name), evaluation.selection};
  }
  if (evaluation.status == ZYLMediaStatusRefused && evaluation.reason == ZYLMediaReasonBitrateLimit && bitrate) {
    // Reports the caller's own wish, not the capped target: 80 under a limit of 50 is reported as
    // 80. The clamp is there because the error takes an int.
    const auto requested = std::clamp<std::int64_t>(*bitrate, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    throw MediaError::bitrateLimit(static_cast<int>(requested));
  }
  throw ZYLControlError::invalidRequest();
}

// True only if the bitrate lies below every standard found for the allowed codecs and routes. With
// standards of 12 and 20, a bitrate of 10 gives true; one standard of 8 or 10 makes it false.
bool ZYLLocalDesktopSession::bitrateBelowStandard(std::int64_t width, std::int64_t height, std::int64_t fps,
                                                  std::int64_t bitrate, std::string_view codec, bool hdr,
                                                  bool nativeOnly) {
  if (bitrate < 3 || bitrate > 100) return false;
  ZYLMediaSelection media = selection(codecNumber(codec), clampedU32(width), clampedU32(height), clampedU32(fps),
                                      static_cast<std::uint32_t>(bitrate * kMegabit), hdr);
  // Must be read before the loop, which overwrites media.codec with each entry in turn.
  const std::uint16_t allowed = ZYLMediaProductMask(&media);
  const std::uint32_t lastRoute = nativeOnly ? 0 : 2;
  bool standardFound = false;
  for (const Codec& entry : kCodecs) {
    if ((allowed & entry.bit) == 0) continue;
    media.codec = entry.number;
    for (std::uint32_t route = 0; route <= lastRoute; ++route) {
      const std::uint32_t standard = ZYLMediaAutoBitrate(route, &media);
      // Zero counts as no standard, so it neither clears the bitrate nor marks one as found; if
      // nothing else turns up, the answer is false.
      if (standard == 0) continue;
      if (standard <= bitrate) return false;
      standardFound = true;
    }
  }
  return standardFound;
}

bool ZYLLocalDesktopSession::videoSettingsAllowed(std::int64_t width, std::int64_t height, std::int64_t fps,
                                                  std::string_view codec, bool hdr) {
  // The bitrate is only a filler, the lowest that bitrateBelowStandard() considers, since the
  // caller asks about the other settings.
  const ZYLMediaSelection media =
      selection(codecNumber(codec), clampedU32(width), clampedU32(height), clampedU32(fps), static_cast<std::uint32_t>(3 * kMegabit), hdr);
  return ZYLMediaProductMask(&media) != 0;
}

}  // namespace zyl::core
