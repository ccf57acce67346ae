#include "webrtc-peer/media_policy.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "api/video_codecs/h264_profile_level_id.h"

namespace zyl::internet::webrtc {
namespace {

constexpr int kOpusRate = 48'000;
constexpr int kOpusChannels = 2;

std::optional<std::string> parameter(const std::map<std::string, std::string>& parameters, const char* name) {
  const auto found = parameters.find(name);
  if (found == parameters.end()) return std::nullopt;
  return found->second;
}

// The stack reads 640c1f, the usual high-profile id, as constrained high:
// a subset of high that every high-profile codec handles.
bool h264_profile_is(::webrtc::H264Profile parsed, const std::string& profile) {
  using ::webrtc::H264Profile;
  if (profile == "constrained-baseline") return parsed == H264Profile::kProfileConstrainedBaseline;
  if (profile == "baseline") return parsed == H264Profile::kProfileBaseline;
  if (profile == "main") return parsed == H264Profile::kProfileMain;
  return parsed == H264Profile::kProfileHigh || parsed == H264Profile::kProfileConstrainedHigh;
}

bool absent_or(const std::map<std::string, std::string>& parameters, const char* name, const char* value) {
  const auto found = parameter(parameters, name);
  return !found || *found == value;
}

}  // namespace

std::string session_codec_name(const Media& media) {
  if (media.codec == "h264") return "H264";
  if (media.codec == "hevc") return "H265";
  return "AV1";
}

bool profile_matches(const std::string& name, const std::map<std::string, std::string>& parameters,
                     const Media& media) {
  if (name != session_codec_name(media)) return false;
  if (media.codec == "h264") {
    const auto parsed = ::webrtc::ParseSdpForH264ProfileLevelId(parameters);
    return parsed && h264_profile_is(parsed->profile, media.codec_profile);
  }
  if (media.codec == "hevc") return absent_or(parameters, "profile-id", "1");
  return absent_or(parameters, "profile", "0");
}

std::vector<::webrtc::RtpCodecCapability> video_preferences(
    const std::vector<::webrtc::RtpCodecCapability>& capabilities, const Media& media) {
  std::vector<::webrtc::RtpCodecCapability> kept;
  std::set<std::string> payload_types;
  for (const auto& codec : capabilities) {
    if (!profile_matches(codec.name, codec.parameters, media)) continue;
    kept.push_back(codec);
    if (codec.preferred_payload_type) payload_types.insert(std::to_string(*codec.preferred_payload_type));
  }
  if (kept.empty()) return kept;
  for (const auto& codec : capabilities) {
    if (codec.name != "rtx") continue;
    const auto apt = parameter(codec.parameters, "apt");
    if (!apt || payload_types.contains(*apt)) kept.push_back(codec);
  }
  return kept;
}

std::vector<::webrtc::RtpCodecCapability> opus_preferences(
    const std::vector<::webrtc::RtpCodecCapability>& capabilities) {
  std::vector<::webrtc::RtpCodecCapability> kept;
  std::copy_if(capabilities.begin(), capabilities.end(), std::back_inserter(kept),
               [](const auto& codec) { return codec.name == "opus"; });
  return kept;
}

void stereo_opus(::webrtc::SdpAudioFormat& format) {
  if (format.name != "opus") return;
  if (format.clockrate_hz != kOpusRate || format.num_channels != kOpusChannels) {
    throw std::invalid_argument("RTC_AUDIO_CODEC_UNAVAILABLE");
  }
  format.parameters["stereo"] = "1";
  format.parameters["sprop-stereo"] = "1";
  format.parameters["maxplaybackrate"] = "48000";
  format.parameters["sprop-maxcapturerate"] = "48000";
}

EncodingPolicy encoding_policy(const Media& media) {
  EncodingPolicy policy;
  policy.max_framerate = media.fps;
  policy.max_bitrate_bps = media.bitrate_mbps * 1'000'000;
  policy.min_bitrate_bps = std::min(kFloorBitsPerSecond, policy.max_bitrate_bps);
  policy.start_bitrate_bps = std::max(policy.min_bitrate_bps, policy.max_bitrate_bps / 4);
  return policy;
}

double frame_rate_for(const Media& media, std::int64_t bits_per_second) {
  const double granted = media.fps;
  const double pixels = static_cast<double>(media.width) * media.height;
  if (granted <= 0 || pixels <= 0) return granted;
  const double affordable = static_cast<double>(std::max<std::int64_t>(bits_per_second, 0)) / (pixels * kLeastBitsPerPixel);
  return std::min(granted, std::max(std::min(granted, kLeastFrameRate), std::floor(affordable)));
}

bool take_frame(std::int64_t capture_us, double frame_rate, std::optional<std::int64_t>& next_due) {
  if (!(frame_rate > 0)) return false;
  const auto interval = static_cast<std::int64_t>(1'000'000 / frame_rate);
  if (next_due && capture_us < *next_due - interval / 4) return false;
  // Due times move on by whole intervals, so early and late frames even
  // out; after a pause they start again from this frame, without a burst.
  next_due = (next_due ? std::max(*next_due, capture_us - interval) : capture_us) + interval;
  return true;
}

}  // namespace zyl::internet::webrtc
