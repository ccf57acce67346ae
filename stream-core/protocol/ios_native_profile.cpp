#include "stream-core/protocol/ios_native_profile.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "platform/text.hpp"

namespace zyl::core {
namespace {

constexpr std::array<std::string_view, 3> kKnownUnavailableProperties = {
    "MaxFrameDelayCount", "PrioritizeEncodingSpeedOverQuality", "DataRateLimits"};
constexpr std::size_t kMaximumGenerationBytes = 4096;

bool validGeneration(const std::string& text) {
  return !text.empty() && text.size() <= kMaximumGenerationBytes && platform::isUTF8(text);
}

// What the media policy admits on the native path; the long and short
// sides are compared so either orientation passes.
bool mediaPolicyAdmits(ZYLVideoEncoderCodec codec, const ZYLDeviceCodecNativeProfile& media) {
  const auto longSide = std::max(media.width, media.height);
  const auto shortSide = std::min(media.width, media.height);
  if (codec == ZYLVideoEncoderCodec::h264) return longSide <= 1920 && shortSide <= 1080 && media.fps <= 60;
  return longSide <= 3840 && shortSide <= 2160 && media.fps <= 120;
}

}  // namespace

bool ZYLIOSNativeProfile::productAllowed(ZYLVideoEncoderCodec codec, const ZYLDeviceCodecProfile& profile) {
  const auto media = profile.native();
  const bool inRange = media.width >= 1 && media.width <= 16384 && media.height >= 1 && media.height <= 16384 &&
                       media.fps >= 1 && media.fps <= 1000 && (media.bitDepth == 8 || media.bitDepth == 10) &&
                       (media.hdr == 0 || media.bitDepth == 10) && media.bitrate >= 1 &&
                       media.bitrate <= 100'000'000;
  return inRange && mediaPolicyAdmits(codec, media) && !profile.hdr && !profile.chroma444 && profile.bitDepth == 8;
}

bool ZYLIOSNativeProfile::valid() const {
  if (!productAllowed(codec, profile)) return false;
  if (!profile.sameDecodeMedia(decoderProfile)) return false;
  if (decoderProfile != decoderProfile.decoderProfile()) return false;
  if (profile.maximumFrameDelayCount < 0 || profile.maximumFrameDelayCount > 3) return false;
  if (profile.lowLatency && (profile.maximumFrameDelayCount != 0 || !profile.prioritizeEncodingSpeed)) return false;
  if (!validGeneration(encoderGeneration) || !validGeneration(decoderGeneration)) return false;
  if (encoderUnavailableProperties.size() > kKnownUnavailableProperties.size()) return false;
  std::set<std::string_view> seen;
  for (const auto& property : encoderUnavailableProperties) {
    const bool known = std::find(kKnownUnavailableProperties.begin(), kKnownUnavailableProperties.end(), property) !=
                       kKnownUnavailableProperties.end();
    if (!known || !seen.insert(property).second) return false;
  }
  return true;
}

platform::Json ZYLIOSNativeProfile::json() const {
  platform::Json object{{"codec", codec == ZYLVideoEncoderCodec::hevc ? "hevc" : "h264"},
                        {"profile", profile.json()},
                        {"decoderProfile", decoderProfile.json()},
                        {"encoderGeneration", encoderGeneration},
                        {"decoderGeneration", decoderGeneration},
                        {"encoderUnavailableProperties", encoderUnavailableProperties}};
  try {
    platform::writeJsonSorted(object);
  } catch (const platform::JsonError&) {
    return platform::Json::object();
  }
  return object;
}

std::optional<ZYLIOSNativeProfile> ZYLIOSNativeProfile::parse(const platform::Json& value) {
  if (!value.is_object() || value.size() != 6) return std::nullopt;
  for (const char* key :
       {"codec", "profile", "decoderProfile", "encoderGeneration", "decoderGeneration", "encoderUnavailableProperties"})
    if (!value.contains(key)) return std::nullopt;
  ZYLIOSNativeProfile result;
  const auto& codec = value.at("codec");
  if (codec == "h264") {
    result.codec = ZYLVideoEncoderCodec::h264;
  } else if (codec == "hevc") {
    result.codec = ZYLVideoEncoderCodec::hevc;
  } else {
    return std::nullopt;
  }
  auto profile = ZYLDeviceCodecProfile::fromJson(value.at("profile"));
  auto decoderProfile = ZYLDeviceCodecProfile::fromJson(value.at("decoderProfile"));
  if (!profile || !decoderProfile) return std::nullopt;
  result.profile = *profile;
  result.decoderProfile = *decoderProfile;
  const auto& encoderGeneration = value.at("encoderGeneration");
  const auto& decoderGeneration = value.at("decoderGeneration");
  if (!encoderGeneration.is_string() || !decoderGeneration.is_string()) return std::nullopt;
  result.encoderGeneration = encoderGeneration.get<std::string>();
  result.decoderGeneration = decoderGeneration.get<std::string>();
  const auto& properties = value.at("encoderUnavailableProperties");
  if (!properties.is_array()) return std::nullopt;
  for (const auto& property : properties) {
    if (!property.is_string()) return std::nullopt;
    result.encoderUnavailableProperties.push_back(property.get<std::string>());
  }
  if (!result.valid()) return std::nullopt;
  return result;
}

bool ZYLIOSNativeProfile::matches(const ZYLHello& hello) const {
  const std::uint8_t codecNumber = codec == ZYLVideoEncoderCodec::h264 ? ZYLHello::codecH264 : ZYLHello::codecHEVC;
  return hello.codec() == codecNumber && hello.width() == profile.width && hello.height() == profile.height &&
         hello.framesPerSecond() == profile.fps && !hello.chroma444() && !hello.hdr() && !hello.extendedGamepad() &&
         hello.androidHost() && (hello.audioChannels() == 0 || hello.audioChannels() == 2);
}

}  // namespace zyl::core
