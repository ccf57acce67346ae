#pragma once
// The codec and rate rules of a session's media: which video codecs match
// the granted codec and profile, which codecs each transceiver may use,
// stereo Opus, and the video sender's bitrate limits. Pure functions.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/audio_codecs/audio_format.h"
#include "api/rtp_parameters.h"
#include "smart-bridge/rtc/rtc_records.hpp"

namespace zyl::internet::webrtc {

// "H264" for codec "h264", "H265" for "hevc", "AV1" for anything else.
std::string session_codec_name(const Media& media);

// Whether a video format of this name and these fmtp parameters carries the
// granted codec and profile. H.264 reads profile-level-id (with its SDP
// default when absent); H.265 wants profile-id absent or "1"; AV1 profile
// absent or "0".
bool profile_matches(const std::string& name, const std::map<std::string, std::string>& parameters,
                     const Media& media);

// The granted codec's matching capabilities in order, then every "rtx"
// without "apt" or repairing one of them. Empty when none matches.
std::vector<::webrtc::RtpCodecCapability> video_preferences(
    const std::vector<::webrtc::RtpCodecCapability>& capabilities, const Media& media);

// The capabilities named exactly "opus", in order.
std::vector<::webrtc::RtpCodecCapability> opus_preferences(
    const std::vector<::webrtc::RtpCodecCapability>& capabilities);

// An "opus" format becomes 48 kHz stereo both ways; any other is untouched.
// Throws std::invalid_argument("RTC_AUDIO_CODEC_UNAVAILABLE") for an "opus"
// format that is not 48,000 Hz with 2 channels.
void stereo_opus(::webrtc::SdpAudioFormat& format);

struct EncodingPolicy {
  int max_bitrate_bps = 0;
  std::optional<int> min_bitrate_bps;
  std::optional<int> start_bitrate_bps;  // for the whole connection
  double max_framerate = 0;
};

// 1920 x 1080 at 60 fps and 20 Mbit/s gets a floor and a start rate; any
// other grant only its ceiling.
EncodingPolicy encoding_policy(const Media& media);

}  // namespace zyl::internet::webrtc
