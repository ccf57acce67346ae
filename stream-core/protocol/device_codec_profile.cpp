#include "stream-core/protocol/device_codec_profile.hpp"

#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "stream-core/protocol/clamped_u32.hpp"

namespace zyl::core {
namespace {

std::uint8_t flagOf(bool value) { return value ? 1 : 0; }

using platform::Json;

constexpr std::array<const char*, 10> kProfileKeys = {"width",     "height",    "fps",
                                                      "bitDepth",  "bitrate",   "lowLatency",
                                                      "hdr",       "chroma444", "maximumFrameDelayCount",
                                                      "prioritizeEncodingSpeed"};

constexpr std::array<const char*, 6> kResultKeys = {"codec",  "operation", "support",
                                                     "reason", "profile",   "unavailableEncoderProperties"};

std::optional<std::int64_t> int64Of(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

ZYLDeviceCodecProfile ZYLDeviceCodecProfile::standard() {
  return {1920, 1080, 60, 8, 20'000'000, true, false, false, 0, true};
}

ZYLCodecProfile ZYLDeviceCodecProfile::native() const {
  return {clampedU32(width),   clampedU32(height), clampedU32(fps),  clampedU32(bitDepth),
          clampedU32(bitrate), flagOf(lowLatency), flagOf(hdr),      flagOf(chroma444)};
}

ZYLDeviceCodecProfile ZYLDeviceCodecProfile::decoderProfile() const {
  auto profile = *this;
  profile.maximumFrameDelayCount = 0;
  profile.prioritizeEncodingSpeed = true;
  return profile;
}

bool ZYLDeviceCodecProfile::sameMedia(const ZYLDeviceCodecProfile& other) const {
  return sameDecodeMedia(other) && bitrate == other.bitrate;
}

bool ZYLDeviceCodecProfile::sameDecodeMedia(const ZYLDeviceCodecProfile& other) const {
  return width == other.width && height == other.height && fps == other.fps && bitDepth == other.bitDepth &&
         hdr == other.hdr && chroma444 == other.chroma444;
}

Json ZYLDeviceCodecProfile::json() const {
  return Json{{"width", width},
              {"height", height},
              {"fps", fps},
              {"bitDepth", bitDepth},
              {"bitrate", bitrate},
              {"lowLatency", lowLatency},
              {"hdr", hdr},
              {"chroma444", chroma444},
              {"maximumFrameDelayCount", maximumFrameDelayCount},
              {"prioritizeEncodingSpeed", prioritizeEncodingSpeed}};
}

std::optional<ZYLDeviceCodecProfile> ZYLDeviceCodecProfile::fromJson(const Json& value) {
  if (!value.is_object() || value.size() != kProfileKeys.size()) return std::nullopt;
  for (const char* key : kProfileKeys)
    if (!value.contains(key)) return std::nullopt;
  ZYLDeviceCodecProfile profile;
  for (auto [key, field] : {std::pair{"width", &profile.width}, std::pair{"height", &profile.height},
                            std::pair{"fps", &profile.fps}, std::pair{"bitDepth", &profile.bitDepth},
                            std::pair{"bitrate", &profile.bitrate},
                            std::pair{"maximumFrameDelayCount", &profile.maximumFrameDelayCount}}) {
    const auto number = int64Of(value.at(key));
    if (!number) return std::nullopt;
    *field = *number;
  }
  for (auto [key, field] : {std::pair{"lowLatency", &profile.lowLatency}, std::pair{"hdr", &profile.hdr},
                            std::pair{"chroma444", &profile.chroma444},
                            std::pair{"prioritizeEncodingSpeed", &profile.prioritizeEncodingSpeed}}) {
    if (!value.at(key).is_boolean()) return std::nullopt;
    *field = value.at(key).get<bool>();
  }
  return profile;
}

std::string ZYLDeviceCodecResult::summary() const {
  const char* name = codec == 2 ? "H.264" : codec == 3 ? "HEVC / H.265" : codec == 4 ? "AV1" : "Invalid codec";
  constexpr std::string_view dot = " \u00B7 ";
  std::string text = operation;
  text.append(dot).append(name).append(dot).append(kCodecSummaryBackend).append(dot);
  text.append(std::to_string(profile.width)).append(" \u00D7 ").append(std::to_string(profile.height));
  text.append(dot).append(std::to_string(profile.fps)).append(" FPS").append(dot);
  text.append(std::to_string(profile.bitDepth)).append("-bit").append(dot);
  text.append(supported() ? "Supported" : "Unsupported");
  return text;
}

Json ZYLDeviceCodecResult::json() const {
  Json object{{"codec", codec},
              {"operation", operation},
              {"support", support},
              {"reason", reason},
              {"profile", profile.json()},
              {"unavailableEncoderProperties", unavailableEncoderProperties}};
  if (rtpH264High) object["rtpH264High"] = *rtpH264High;
  return object;
}

std::optional<ZYLDeviceCodecResult> ZYLDeviceCodecResult::fromJson(const Json& value) {
  const bool withFlag = value.is_object() && value.contains("rtpH264High");
  if (!value.is_object() || value.size() != kResultKeys.size() + (withFlag ? 1 : 0)) return std::nullopt;
  for (const char* key : kResultKeys)
    if (!value.contains(key)) return std::nullopt;
  ZYLDeviceCodecResult result;
  const auto codec = int64Of(value.at("codec"));
  if (!codec || *codec < 0 || *codec > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  result.codec = static_cast<std::uint32_t>(*codec);
  for (auto [key, field] : {std::pair{"operation", &result.operation}, std::pair{"support", &result.support},
                            std::pair{"reason", &result.reason}}) {
    if (!value.at(key).is_string()) return std::nullopt;
    *field = value.at(key).get<std::string>();
  }
  auto profile = ZYLDeviceCodecProfile::fromJson(value.at("profile"));
  if (!profile) return std::nullopt;
  result.profile = *profile;
  const auto& properties = value.at("unavailableEncoderProperties");
  if (!properties.is_array()) return std::nullopt;
  for (const auto& property : properties) {
    if (!property.is_string()) return std::nullopt;
    result.unavailableEncoderProperties.push_back(property.get<std::string>());
  }
  if (withFlag) {
    if (!value.at("rtpH264High").is_boolean()) return std::nullopt;
    result.rtpH264High = value.at("rtpH264High").get<bool>();
  }
  return result;
}

}  // namespace zyl::core
