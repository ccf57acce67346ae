#include "smart-bridge/evidence/media_candidates.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "smart-bridge/evidence/impl/json_numbers.hpp"
#include "smart-bridge/evidence/media_profiles.hpp"
#include "smart-bridge/media/media_rules.hpp"

namespace zyl::video {

namespace {

std::uint16_t bit_of(std::uint32_t codec) { return codec == h264 ? h264_bit : codec == hevc ? hevc_bit : av1_bit; }

bool admitted(const ZYLCodecProfile& p, const ZYLMediaSelection& selection, const ZYLMediaPlayerRules& rules,
              std::uint64_t maximumBitrate) {
  const ZYLCodecProfile& r = selection.profile;
  if (p.bitrate > maximumBitrate) return false;
  if (rules.autoBitrateCap != 0 && r.bitrate < p.bitrate) return false;
  if (selection.mode == normal_mode && p.fps != r.fps) return false;
  if (rules.sizeFree == 0 && (p.width != r.width || p.height != r.height)) return false;
  if (p.bitDepth != r.bitDepth || p.hdr != r.hdr || p.chroma444 != r.chroma444 || p.lowLatency != r.lowLatency)
    return false;
  return std::min(p.width, p.height) <= std::min(r.width, r.height) &&
         std::max(p.width, p.height) <= std::max(r.width, r.height);
}

std::uint64_t decode_mask(const platform::Json& decoded, const ZYLCodecProfile& p) {
  const std::string key = std::to_string(p.width) + "x" + std::to_string(p.height) + "@" + std::to_string(p.fps);
  const auto member = decoded.find(key);
  if (member == decoded.end()) return 0;
  const auto mask = detail::unsigned_integer(*member);
  if (!mask) throw std::invalid_argument("Invalid decode mask");
  return *mask;
}

}  // namespace

std::vector<ZYLMediaCandidate> player_media_candidates(const platform::Json& mediaProfiles,
                                                       const ZYLMediaSelection& selection,
                                                       const ZYLMediaPlayerRules& rules, const platform::Json& decoded,
                                                       std::uint64_t maximumBitrate, bool detectedEncoders) {
  if (!decoded.is_object()) throw std::invalid_argument("Invalid decode mask");
  std::vector<ZYLMediaCandidate> candidates;
  visit_encoder_observations(
      mediaProfiles,
      [&](const ZYLCodecProfile& profile, const EncoderObservations& observations) {
        if (!admitted(profile, selection, rules, maximumBitrate)) return;
        const std::uint64_t mask = decode_mask(decoded, profile);
        for (const std::uint32_t codec : codecs) {
          if (selection.codec != automatic && selection.codec != codec) continue;
          ZYLMediaCandidate candidate{};
          candidate.media = ZYLMediaSelection{codec, selection.mode, profile, selection.fullRange};
          candidate.encoder = observations.of(codec);
          candidate.decoder = (mask & bit_of(codec)) != 0 ? ZYLCodecSupportSupported : ZYLCodecSupportUnknown;
          const bool listed = (observations.listed & bit_of(codec)) != 0;
          candidate.runtimeValidation = candidate.encoder == ZYLCodecSupportUnknown && detectedEncoders && listed &&
                                                candidate.decoder == ZYLCodecSupportSupported
                                            ? 2
                                            : 0;
          candidates.push_back(candidate);
        }
      },
      kMediaProfileLimit);
  return candidates;
}

}  // namespace zyl::video
