#pragma once
// The codec and rate rules of a session's media: which video codecs match
// the granted codec and profile, which codecs each transceiver may use,
// stereo Opus, and the video sender's bitrate limits. Pure functions.
#include <chrono>
#include <cstdint>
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

// The lowest rate a session is held at. It lies below every grant, so the
// encoder follows a poor link down instead of being held above it, where
// the queue in front of the link would grow by the second.
inline constexpr int kFloorBitsPerSecond = 500'000;
// What a picture needs: below this many bits per pixel of each frame the
// frame rate comes down instead of every frame getting worse.
inline constexpr double kLeastBitsPerPixel = 0.04;
inline constexpr double kLeastFrameRate = 5;
// The pacer may send this long a stretch of its rate at once. Paced at
// about the target rate alone, a frame of the target size leaves over
// nearly a whole frame interval (14 ms of each 1080p60 frame's 16.7, 30 of
// 720p30's 33); with a burst longer than the longest frame interval
// (24 fps), a frame of the target size leaves at once, and only frames
// larger than that, key frames, are spread at the rate.
inline constexpr std::chrono::milliseconds kPacingBurst{42};
// Packets that have waited longer than this in the pacer wait for the link,
// not the link for them: new frames are left out until they have left. The
// pacer sends at little more than the target rate, so a backlog left by a
// sudden drop of the link would otherwise stay as a lasting delay.
inline constexpr std::chrono::milliseconds kPacerBacklog{50};

struct EncodingPolicy {
  int max_bitrate_bps = 0;
  int min_bitrate_bps = 0;
  int start_bitrate_bps = 0;  // for the whole connection
  double max_framerate = 0;
};

// Every grant: its rate as the ceiling, the floor beneath it, and a start
// at a quarter of it, from which the stack's first probes (at three and six
// times the start, once the connection is up) reach the grant in its first
// second; a start at the grant itself would flood a slow link for as long.
EncodingPolicy encoding_policy(const Media& media);

// The frame rate to encode at for an estimate of `bits_per_second`: the
// granted rate while each frame can have what its size needs, fewer frames
// while the estimate is below that, never fewer than kLeastFrameRate.
double frame_rate_for(const Media& media, std::int64_t bits_per_second);

// Whether a frame captured at `capture_us` is encoded when frames are kept
// to `frame_rate` a second. `next_due` (none before the first frame) is
// when the next is due, a quarter interval early counting as on time so
// that a jittering source is not halved; it moves on with each frame taken.
bool take_frame(std::int64_t capture_us, double frame_rate, std::optional<std::int64_t>& next_due);

}  // namespace zyl::internet::webrtc
