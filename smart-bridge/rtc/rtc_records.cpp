#include "smart-bridge/rtc/rtc_records.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "smart-bridge/contract/contract_numbers.hpp"
#include "smart-bridge/media/media_rules.hpp"

namespace zyl::internet::webrtc {

using platform::Json;

namespace {

[[noreturn]] void refuse(const char* code) { throw std::invalid_argument(code); }

bool isDigest(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string textMember(const Json& object, std::string_view name) { return object.at(name).get<std::string>(); }

bool h264Profile(std::string_view profile) {
  return profile == "constrained-baseline" || profile == "baseline" || profile == "main" || profile == "high";
}

}  // namespace

void fields(const Json& object, std::initializer_list<std::string_view> names, std::optional<std::string_view> optional) {
  if (!object.is_object()) refuse("RTC_SCHEMA");
  const bool extra = optional && object.contains(*optional);
  if (object.size() != names.size() + (extra ? 1 : 0)) refuse("RTC_SCHEMA");
  for (const auto name : names)
    if (!object.contains(name)) refuse("RTC_SCHEMA");
}

std::int32_t number(const Json& object, std::string_view name, std::int64_t minimum, std::int64_t maximum) {
  const Json& value = object.at(name);
  std::int64_t result = 0;
  if (value.is_number_unsigned()) {
    const auto raw = value.get<std::uint64_t>();
    if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) refuse("RTC_RANGE");
    result = static_cast<std::int64_t>(raw);
  } else if (value.is_number_integer()) {
    result = value.get<std::int64_t>();
  } else {
    refuse("RTC_RANGE");
  }
  if (result < minimum || result > maximum) refuse("RTC_RANGE");
  return static_cast<std::int32_t>(result);
}

Identity Identity::parse(const Json& object) {
  fields(object, {"version", "stack", "transport_epoch", "host_dtls_sha256", "player_dtls_sha256"});
  number(object, "version", contract::transport, contract::transport);
  Identity identity;
  identity.stack = textMember(object, "stack");
  if (identity.stack != "libwebrtc") refuse("RTC_STACK");
  identity.transport_epoch = number(object, "transport_epoch", 1, std::numeric_limits<std::int32_t>::max());
  identity.host_dtls_sha256 = textMember(object, "host_dtls_sha256");
  identity.player_dtls_sha256 = textMember(object, "player_dtls_sha256");
  if (!isDigest(identity.host_dtls_sha256) || !isDigest(identity.player_dtls_sha256)) refuse("RTC_IDENTITY");
  return identity;
}

Json Identity::json() const {
  Json object{{"version", contract::transport},
              {"stack", stack},
              {"transport_epoch", transport_epoch},
              {"host_dtls_sha256", host_dtls_sha256},
              {"player_dtls_sha256", player_dtls_sha256}};
  parse(object);
  return object;
}

bool Identity::matches(std::string_view local, std::string_view remote, bool is_host) const {
  if (!isDigest(local) || !isDigest(remote)) return false;
  const std::string& expected_local = is_host ? host_dtls_sha256 : player_dtls_sha256;
  const std::string& expected_remote = is_host ? player_dtls_sha256 : host_dtls_sha256;
  return expected_local.size() == 64 && expected_remote.size() == 64 && local == expected_local &&
         remote == expected_remote;
}

Media Media::parse(const Json& object) {
  fields(object, {"width", "height", "fps", "fps_mode", "bitrate_mbps", "codec", "codec_profile", "bit_depth",
                  "chroma", "audio_codec", "audio_channels", "audio_sample_rate"});
  Media media;
  media.width = number(object, "width", 2, 3840);
  media.height = number(object, "height", 2, 2160);
  media.fps = number(object, "fps", 24, 1000);
  media.bitrate_mbps = number(object, "bitrate_mbps", 3, 100);
  media.codec = textMember(object, "codec");
  media.codec_profile = textMember(object, "codec_profile");
  media.fps_mode = textMember(object, "fps_mode");
  const bool profileKnown = media.codec == "h264"                             ? h264Profile(media.codec_profile)
                            : media.codec == "hevc" || media.codec == "av1" ? media.codec_profile == "main"
                                                                              : false;
  if (!profileKnown) refuse("RTC_MEDIA");
  // An unknown fps_mode fails here too, as the selection's mode 2.
  const ZYLMediaSelection selection = media.media_policy();
  if (ZYLMediaProductReason(&selection) != 0 || media.width % 2 != 0 || media.height % 2 != 0) refuse("RTC_MEDIA");
  if (textMember(object, "chroma") != "420" || textMember(object, "audio_codec") != "opus") refuse("RTC_MEDIA");
  number(object, "bit_depth", 8, 8);
  number(object, "audio_channels", 2, 2);
  number(object, "audio_sample_rate", 48000, 48000);
  return media;
}

Json Media::json() const {
  Json object{{"width", width},
              {"height", height},
              {"fps", fps},
              {"fps_mode", fps_mode},
              {"bitrate_mbps", bitrate_mbps},
              {"codec", codec},
              {"codec_profile", codec_profile},
              {"bit_depth", 8},
              {"chroma", "420"},
              {"audio_codec", "opus"},
              {"audio_channels", 2},
              {"audio_sample_rate", 48000}};
  parse(object);
  return object;
}

ZYLMediaSelection Media::media_policy() const {
  ZYLMediaSelection selection{};
  selection.codec = codec == "h264" ? video::h264 : codec == "hevc" ? video::hevc : codec == "av1" ? video::av1 : 1;
  selection.mode = fps_mode == "normal" ? video::normal_mode : fps_mode == "uncapped" ? video::uncapped_mode : 2;
  // Negative fields turn into huge numbers, which the product rule refuses.
  selection.profile.width = static_cast<std::uint32_t>(width);
  selection.profile.height = static_cast<std::uint32_t>(height);
  selection.profile.fps = static_cast<std::uint32_t>(fps);
  selection.profile.bitDepth = 8;
  selection.profile.bitrate = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
      std::int64_t{bitrate_mbps} * 1'000'000, 0, std::numeric_limits<std::uint32_t>::max()));
  selection.profile.lowLatency = 1;
  return selection;
}

Media bootstrap_media_ceiling() { return Media{3840, 2160, 1000, 100, "av1", "main", "uncapped"}; }

Json rtp_formats(std::uint16_t mask) {
  Json formats = Json::array();
  if (mask & video::h264_bit)
    formats.push_back(
        {{"name", "H264"},
         {"parameters", {{"profile-level-id", "640034"}, {"packetization-mode", "1"}, {"level-asymmetry-allowed", "1"}}}});
  if (mask & video::hevc_bit) formats.push_back({{"name", "H265"}, {"parameters", {{"profile-id", "1"}}}});
  if (mask & video::av1_bit) formats.push_back({{"name", "AV1"}, {"parameters", {{"profile", "0"}}}});
  return formats;
}

}  // namespace zyl::internet::webrtc
