#include "smart-bridge/evidence/media_profiles.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "smart-bridge/evidence/codec_profile_json.hpp"
#include "smart-bridge/media/media_rules.hpp"

namespace zyl::video {

namespace {

using platform::Json;

[[noreturn]] void refuse(const char* text) { throw std::runtime_error(text); }

auto profile_key(const ZYLCodecProfile& p) {
  return std::make_tuple(p.width, p.height, p.fps, p.bitDepth, p.bitrate, p.lowLatency, p.hdr, p.chroma444);
}

std::uint16_t codec_bit(std::uint32_t codec) {
  return codec == h264 ? h264_bit : codec == hevc ? hevc_bit : av1_bit;
}

EncoderObservations read_observations(const Json& encoders) {
  if (!encoders.is_array() || encoders.size() > 3) refuse("Invalid media encoders");
  EncoderObservations observations;
  for (const Json& entry : encoders) {
    if (!entry.is_object() || entry.size() != 2) refuse("Invalid media encoder");
    const Json& name = entry.at("codec");
    const Json& result = entry.at("support");
    const std::uint32_t codec = name == "h264" ? h264 : name == "hevc" ? hevc : name == "av1" ? av1 : 0;
    if (codec == 0 || (observations.listed & codec_bit(codec)) != 0) refuse("Invalid media codec");
    ZYLCodecSupport support;
    if (result == "Supported")
      support = ZYLCodecSupportSupported;
    else if (result == "Unsupported")
      support = ZYLCodecSupportUnsupported;
    else if (result == "Unknown")
      support = ZYLCodecSupportUnknown;
    else
      refuse("Invalid codec result");
    observations.support[codec - h264] = support;
    observations.listed |= codec_bit(codec);
  }
  return observations;
}

bool fits(const ZYLCodecProfile& p, const ZYLCodecProfile& r) {
  return p.fps == r.fps && p.bitDepth == r.bitDepth && p.hdr == r.hdr && p.chroma444 == r.chroma444 &&
         p.lowLatency == r.lowLatency && std::min(p.width, p.height) <= std::min(r.width, r.height) &&
         std::max(p.width, p.height) <= std::max(r.width, r.height);
}

// Best first: rank, then the larger picture and rate, then the plainer format.
bool ranks_before(const RankedProfile& a, const RankedProfile& b) {
  const auto key = [](const RankedProfile& r) {
    const ZYLCodecProfile& p = r.profile;
    const std::uint64_t area = std::uint64_t(p.width) * p.height;
    // Larger values first: negate by ordering on the complement.
    return std::make_tuple(r.rank, ~area, ~p.width, ~p.height, ~p.fps, ~p.bitrate, p.bitDepth, p.hdr,
                           p.lowLatency, p.chroma444);
  };
  return key(a) < key(b);
}

}  // namespace

ZYLCodecSupport EncoderObservations::of(std::uint32_t codec) const noexcept {
  if (codec < h264 || codec > av1) return ZYLCodecSupportUnknown;
  return support[codec - h264];
}

void visit_encoder_observations(const Json& list, const ObservationVisitor& visitor, std::size_t limit) {
  if (!list.is_array() || list.size() > limit) refuse("Invalid media profiles");
  std::set<decltype(profile_key(ZYLCodecProfile{}))> seen;
  for (const Json& row : list) {
    if (!row.is_object() || row.size() != 2) refuse("Invalid media row");
    const ZYLCodecProfile profile = media_profile(row.at("profile"));
    if (!seen.insert(profile_key(profile)).second) refuse("Duplicate media profile");
    visitor(profile, read_observations(row.at("encoders")));
  }
}

ZYLCodecSupport encoder_profile_support(const Json& list, const ZYLMediaSelection& selection, std::size_t limit) {
  ZYLCodecSupport found = ZYLCodecSupportUnknown;
  visit_encoder_observations(
      list,
      [&](const ZYLCodecProfile& profile, const EncoderObservations& observations) {
        if (same_profile(profile, selection.profile) && selection.codec >= h264 && selection.codec <= av1 &&
            (observations.listed & codec_bit(selection.codec)) != 0)
          found = observations.of(selection.codec);
      },
      limit);
  return found;
}

std::uint32_t rank_class(const ZYLCodecProfile& p, const EncoderObservations& observations,
                         const ZYLCodecProfile& requested, std::uint32_t route) {
  bool supported = false;
  bool atAutomatic = false;
  for (const std::uint32_t codec : codecs) {
    ZYLMediaSelection selection{};
    selection.codec = codec;
    selection.mode = codec == av1 && p.fps > 120 ? uncapped_mode : normal_mode;
    selection.profile = p;
    if (ZYLMediaProductReason(&selection) != 0 || observations.of(codec) != ZYLCodecSupportSupported) continue;
    supported = true;
    const std::uint64_t automatic = ZYLMediaAutoBitrate(route, &selection);
    if (std::uint64_t(p.bitrate) == automatic * 1'000'000) atAutomatic = true;
  }
  const bool fitting = fits(p, requested);
  if (same_profile(p, requested)) return 0;
  if (fitting && atAutomatic && p.bitrate <= requested.bitrate) return 1;
  if (fitting && supported && p.bitrate <= requested.bitrate) return 2;
  if (fitting && supported) return 3;
  if (supported) return 4;
  if (fitting) return 5;
  return 6;
}

void bound_media_profiles(Json& list, const ZYLCodecProfile& requested, std::uint32_t route) {
  if (list.is_array() && list.size() <= kMediaProfileLimit) return;
  if (list.is_object()) {
    if (list.size() <= kMediaProfileLimit) return;
    refuse("Invalid media profiles");
  }
  std::vector<RankedProfile> ranked;
  visit_encoder_observations(
      list,
      [&](const ZYLCodecProfile& profile, const EncoderObservations& observations) {
        ranked.push_back({ranked.size(), rank_class(profile, observations, requested, route), profile});
      },
      std::numeric_limits<std::size_t>::max());
  // Stable, so rows of equal keys keep the host's order.
  std::stable_sort(ranked.begin(), ranked.end(), ranks_before);
  Json kept = Json::array();
  for (std::size_t i = 0; i < kMediaProfileLimit; ++i) kept.push_back(std::move(list[ranked[i].index]));
  list = std::move(kept);
}

}  // namespace zyl::video
