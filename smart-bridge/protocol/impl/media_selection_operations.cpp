// The choice of a stream's media: the player's from a host's codec evidence,
// and the host's for a requested desktop profile.
#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "smart-bridge/capability/capability_document.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/evidence/media_candidates.hpp"
#include "smart-bridge/evidence/media_profiles.hpp"
#include "smart-bridge/media/media_rules.hpp"
#include "smart-bridge/media/streaming_preferences.hpp"
#include "smart-bridge/media/zyl_media.h"
#include "smart-bridge/protocol/impl/operations.hpp"
#include "smart-bridge/rtc/binding_checks.hpp"
#include "smart-bridge/rtc/rtc_records.hpp"

namespace zyl::protocol::services {

namespace {

using internet::webrtc::number;

constexpr std::uint32_t kMbit = 1'000'000;

// A JSON integer within 0..2^32-1 (never floating point), else "RTC_RANGE".
std::uint32_t unsigned32(const Json& object, const char* key) {
  const Json& value = object.at(key);
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= UINT32_MAX) return value.get<std::uint32_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= UINT32_MAX)
    return static_cast<std::uint32_t>(value.get<std::int64_t>());
  throw std::invalid_argument("RTC_RANGE");
}

bool optional_flag(const Json& object, const char* key) {
  const auto member = object.find(key);
  return member != object.end() && member->get<bool>();
}

const char* codec_name(std::uint32_t codec) {
  switch (codec) {
    case video::h264:
      return "h264";
    case video::hevc:
      return "hevc";
    default:
      return "av1";
  }
}

std::uint32_t codec_number(const std::string& name) {
  if (name == "auto") return video::automatic;
  if (name == "h264") return video::h264;
  if (name == "hevc") return video::hevc;
  if (name == "av1") return video::av1;
  return ZYLVideoCodecUnrecognised;
}

// The largest even size within `box` keeping the aspect, never below 2;
// sizes already inside the box stay as they are.
std::pair<std::uint32_t, std::uint32_t> boxed(std::uint32_t width, std::uint32_t height, std::uint32_t boxWidth,
                                              std::uint32_t boxHeight) {
  std::uint64_t w = width;
  std::uint64_t h = height;
  if (w > boxWidth || h > boxHeight) {
    // Scale by the tighter of boxWidth / width and boxHeight / height, exactly.
    const bool widthTighter = std::uint64_t(boxWidth) * height <= std::uint64_t(boxHeight) * width;
    const std::uint64_t numerator = widthTighter ? boxWidth : boxHeight;
    const std::uint64_t denominator = widthTighter ? width : height;
    w = w * numerator / denominator;
    h = h * numerator / denominator;
  }
  const auto even = [](std::uint64_t v) { return static_cast<std::uint32_t>(std::max<std::uint64_t>(v & ~1ULL, 2)); };
  return {even(w), even(h)};
}

// Mbit/s as bit/s, held to 32 bits so an absurd request stays refusable.
std::uint32_t bits(std::uint64_t mbps) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(mbps * kMbit, UINT32_MAX));
}

}  // namespace

Json select_player_media(const Json& request) {
  const auto preferences = player::StreamingPreferences::parse(request.at("preference"));
  const ZYLMediaPreference numbers =
      preferences.media_preference(unsigned32(request, "displayWidth"), unsigned32(request, "displayHeight"));
  const player::StreamingSettings settings = player::StreamingPreferences::settings(numbers);
  ZYLMediaSelection selection = settings.media_policy();

  const std::uint32_t route = request.at("internet").get<bool>() ? 2 : request.at("smart").get<bool>() ? 1 : 0;
  const ZYLMediaPlayerRules rules{route, static_cast<std::uint8_t>(numbers.fixedResolution == 0 ? 1 : 0),
                                  static_cast<std::uint8_t>(settings.autoBitrate ? 1 : 0)};

  const std::uint32_t maximumBitrate = bits(static_cast<std::uint32_t>(number(request, "maxBitrate", 3, 100)));
  selection.profile.bitrate =
      settings.autoBitrate ? maximumBitrate : std::min(maximumBitrate, selection.profile.bitrate);

  const Json& evidence = request.at("evidence");
  auto mask = static_cast<std::uint16_t>(number(request, "codecMask", 0, 0xFFFF));
  // Off the native engine H.264 travels over RTP, which needs the host's High profile there.
  const auto h264High = evidence.find("rtpH264High");
  if (route != 0 && h264High != evidence.end() && !h264High->get<bool>()) mask &= ~video::h264_bit;
  const ZYLMediaConstraints constraints{mask,
                                        unsigned32(request, "maxWidth"),
                                        unsigned32(request, "maxHeight"),
                                        0,
                                        unsigned32(request, "displayMilliHz"),
                                        1,
                                        unsigned32(request, "maxFps"),
                                        0};

  const std::vector<ZYLMediaCandidate> candidates =
      video::player_media_candidates(evidence.at("mediaProfiles"), selection, rules, request.at("decoded"),
                                     maximumBitrate, optional_flag(request, "detectedEncoders"));
  const ZYLMediaEvaluation result = ZYLMediaEvaluateCandidates(
      &selection, &constraints, candidates.data(), static_cast<std::uint32_t>(candidates.size()), &rules);
  if (result.reason == ZYLMediaReasonBitrateLimit) throw internet::Error(false, 0, 0, "player_media_bitrate_limit");
  if (result.status != ZYLMediaStatusChosen) throw internet::Error(false);

  const ZYLCodecProfile& chosen = result.selection.profile;
  // Players ask for normal frame pacing here, whatever mode the choice carries.
  return Json{{"width", chosen.width},         {"height", chosen.height},
              {"fps", chosen.fps},             {"bitrateMbps", chosen.bitrate / kMbit},
              {"fpsMode", "normal"},           {"codec", codec_name(result.selection.codec)}};
}

Json session_media(const Json& request) {
  const Json& snapshot = request.at("snapshot");
  internet::capability::checked(snapshot, request.at("host").get<std::string>(),
                                internet::webrtc::windows_sign_in(request));

  const Json& profile = request.at("profile");
  if (profile.at("fpsMode") != "normal") throw internet::Error(false);
  const std::uint32_t width = unsigned32(profile, "width");
  const std::uint32_t height = unsigned32(profile, "height");
  const std::uint32_t fps = unsigned32(profile, "fps");
  const std::uint32_t bitrate = bits(unsigned32(profile, "bitrateMbps"));
  const std::uint32_t codec = codec_number(profile.at("codec").get<std::string>());

  const Json& media = snapshot.at("media");
  const bool smart = media.at("streamEngine") == "smart";
  auto decodeMask = static_cast<std::uint16_t>(number(request, "decodeMask", 0, 0xFFFF));
  if (smart) decodeMask &= static_cast<std::uint16_t>(number(media, "rtpCodecMask", 0, 0xFFFF));

  const Json& profiles = snapshot.at("codecEvidence").at("mediaProfiles");
  std::vector<ZYLMediaCandidate> candidates;
  for (const std::uint32_t each : {video::h264, video::hevc, video::av1}) {
    const std::uint16_t bit = each == video::h264 ? video::h264_bit : each == video::hevc ? video::hevc_bit
                                                                                        : video::av1_bit;
    if ((decodeMask & bit) == 0) continue;
    const bool h264 = each == video::h264;
    const auto [w, h] = boxed(width, height, h264 ? 1920 : 3840, h264 ? 1080 : 2160);
    const std::uint32_t f = std::min(fps, h264 ? 60u : 120u);
    std::uint32_t b = bitrate;
    if (w != width || h != height || f != fps) b = std::min(bitrate, bits(video::standard_bitrate(w, h, f)));
    ZYLMediaCandidate candidate{};
    candidate.media = ZYLMediaSelection{each, video::normal_mode, ZYLCodecProfile{w, h, f, 8, b, 1, 0, 0}, 0};
    candidate.encoder = video::encoder_profile_support(profiles, candidate.media);
    candidate.decoder = ZYLCodecSupportUnknown;
    candidate.runtimeValidation = 1;
    candidates.push_back(candidate);
  }

  const ZYLMediaSelection wanted{codec, video::normal_mode, ZYLCodecProfile{width, height, fps, 8, bitrate, 1, 0, 0},
                                 0};
  const Json& source = snapshot.at("desktop").at("sources").at(0);
  const ZYLMediaConstraints constraints{decodeMask, unsigned32(source, "width"), unsigned32(source, "height"), 0, 0,
                                        0,          smart ? 120u : 60u,          0};
  const ZYLMediaEvaluation result = ZYLMediaEvaluateCandidates(
      &wanted, &constraints, candidates.data(), static_cast<std::uint32_t>(candidates.size()), nullptr);
  if (result.status == ZYLMediaStatusUnverified || result.status == ZYLMediaStatusRefused)
    throw internet::Error(false);
  const ZYLMediaSelection& chosen = result.selection;
  const ZYLCodecProfile& p = chosen.profile;
  // A named codec is a promise to the player: exactly that, or nothing.
  if (codec != video::automatic &&
      (chosen.codec != codec || p.width != width || p.height != height || p.fps != fps || p.bitDepth != 8 ||
       p.bitrate != bitrate || p.lowLatency != 1 || p.hdr != 0 || p.chroma444 != 0))
    throw internet::Error(false);

  internet::webrtc::Media answer;
  answer.width = static_cast<std::int32_t>(p.width);
  answer.height = static_cast<std::int32_t>(p.height);
  answer.fps = static_cast<std::int32_t>(p.fps);
  answer.bitrate_mbps = static_cast<std::int32_t>(p.bitrate / kMbit);
  answer.codec = codec_name(chosen.codec);
  answer.codec_profile = chosen.codec == video::h264 ? "high" : "main";
  answer.fps_mode = "normal";
  return answer.json();
}

}  // namespace zyl::protocol::services
