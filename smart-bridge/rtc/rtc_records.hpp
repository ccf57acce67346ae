#pragma once
// The two records inside every session binding: the RTC identity (stack,
// transport epoch, both DTLS certificate digests) and the media record (the
// session's video and audio format), with their strict readers and writers,
// the media ceiling of a fresh attempt and the RTP video format list. Plain
// values with pure functions; any thread.
//
// Failures are std::invalid_argument carrying one upper-case code: "RTC_SCHEMA",
// "RTC_RANGE", "RTC_STACK", "RTC_IDENTITY" or "RTC_MEDIA". A member read as
// text that is not a string is the JSON library's type error; a missing
// member read by name is its out-of-range error.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "smart-bridge/media/zyl_media.h"

namespace zyl::internet::webrtc {

// "RTC_SCHEMA" unless `object` is an object holding exactly `names`, plus
// `optional` when that is given and present.
void fields(const platform::Json& object, std::initializer_list<std::string_view> names,
            std::optional<std::string_view> optional = std::nullopt);

// The member as a JSON integer (signed or unsigned, never floating point)
// within [minimum, maximum], else "RTC_RANGE".
std::int32_t number(const platform::Json& object, std::string_view name, std::int64_t minimum,
                    std::int64_t maximum);

struct Identity {
  std::int32_t transport_epoch = 1;
  std::string host_dtls_sha256;
  std::string player_dtls_sha256;
  std::string stack = "libwebrtc";

  static Identity parse(const platform::Json& object);
  // {"version": 12, "stack", "transport_epoch", "host_dtls_sha256",
  // "player_dtls_sha256"}; fails as parse() would on its own output.
  platform::Json json() const;
  // Whether this side's and the other side's DTLS digests are the ones the
  // identity names for this role: 64 lower-case hex digits each, equal byte
  // for byte.
  bool matches(std::string_view local, std::string_view remote, bool is_host) const;
};

struct Media {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t fps = 0;
  std::int32_t bitrate_mbps = 0;
  std::string codec;
  std::string codec_profile;
  std::string fps_mode;

  static Media parse(const platform::Json& object);
  // The seven fields plus "bit_depth" 8, "chroma" "420", "audio_codec"
  // "opus", "audio_channels" 2, "audio_sample_rate" 48000; fails as parse()
  // would on its own output.
  platform::Json json() const;
  // The record as a product-rule selection: 8 bit, low latency, no flags.
  ZYLMediaSelection media_policy() const;
};

// 3840x2160, 1000 fps, 100 Mbit/s, AV1 main, uncapped.
Media bootstrap_media_ceiling();

// The RTP video formats of a codec mask, H.264 then H.265 then AV1.
platform::Json rtp_formats(std::uint16_t mask);

}  // namespace zyl::internet::webrtc
