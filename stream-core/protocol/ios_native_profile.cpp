/*
 * Decides whether a codec and a pair of encode and decode profiles may be streamed, and moves that
 * agreement to and from JSON. productAllowed is the base test, valid adds the rules between the
 * fields, and parse returns only a result that passed valid. json does not call valid, so it also
 * writes a profile that parse would refuse. matches compares a received hello with the agreed
 * profile.
 */
#include "stream-core/protocol/ios_native_profile.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "platform/text.hpp"
#include "smart-bridge/media/media_rules.hpp"

namespace zyl::core {
namespace {

constexpr std::array<std::string_view, 3> kKnownUnavailableProperties = {
    "MaxFrameDelayCount", "PrioritizeEncodingSpeedOverQuality", "DataRateLimits"};
constexpr std::size_t kMaximumGenerationBytes = 4096;

// The length test comes before the UTF-8 scan, so the scan never runs over more than 4096 bytes.
bool validGeneration(const std::string& text) {
  return !text.empty() && text.size() <= kMaximumGenerationBytes && platform::isUTF8(text);
}

// The policy's own bounds, the bitrate included.
bool inPolicyRange(const ZYLCodecProfile& media) {
  return video::profile_in_bounds(media) && media.bitrate >= 1 && media.bitrate <= 100'000'000;
}

}  // namespace

bool ZYLIOSNativeProfile::productAllowed(ZYLVideoEncoderCodec codec, const ZYLDeviceCodecProfile& profile) {
  const ZYLCodecProfile media = profile.native();
  // The bounds come first, so the policy's product rule is asked only about a profile within them.
  if (!inPolicyRange(media)) return false;
  const ZYLMediaSelection selection{wireValue(codec), video::normal_mode, media, 0};
  const std::uint16_t bit = codec == ZYLVideoEncoderCodec::hevc ? video::hevc_bit : video::h264_bit;
  // The policy answers with a mask of products; the selection counts only if the bit of its own
  // codec is set.
  if ((ZYLMediaProductMask(&selection) & bit) == 0) return false;
  return !profile.hdr && !profile.chroma444 && profile.bitDepth == 8;
}

bool ZYLIOSNativeProfile::valid() const {
  if (!productAllowed(codec, profile)) return false;
  // Encoder and decoder must describe the same media, or the receiver's proof would not cover what
  // this device sends.
  if (!profile.sameDecodeMedia(decoderProfile)) return false;
  // Converting to decode form must change nothing, so a decoderProfile that still carries encoder
  // settings is refused.
  if (decoderProfile != decoderProfile.decoderProfile()) return false;
  if (profile.maximumFrameDelayCount < 0 || profile.maximumFrameDelayCount > 3) return false;
  // Low latency allows no held frames: a delay count of 1 fails here even though the range test
  // above accepts it.
  if (profile.lowLatency && (profile.maximumFrameDelayCount != 0 || !profile.prioritizeEncodingSpeed)) return false;
  if (!validGeneration(encoderGeneration) || !validGeneration(decoderGeneration)) return false;
  if (encoderUnavailableProperties.size() > kKnownUnavailableProperties.size()) return false;
  // The views point into encoderUnavailableProperties, which outlives this set and must not change
  // during the loop.
  std::set<std::string_view> seen;
  for (const auto& property : encoderUnavailableProperties) {
    const bool known = std::find(kKnownUnavailableProperties.begin(), kKnownUnavailableProperties.end(), property) !=
                       kKnownUnavailableProperties.end();
    // insert reports false for a name already present, so a second "DataRateLimits" makes the
    // whole profile invalid.
    if (!known || !seen.insert(property).second) return false;
  }
  return true;
}

platform::Json ZYLIOSNativeProfile::json() const {
  platform::Json object{{"codec", rawValue(codec)},
                        {"profile", profile.json()},
                        {"decoderProfile", decoderProfile.json()},
                        {"encoderGeneration", encoderGeneration},
                        {"decoderGeneration", decoderGeneration},
                        {"encoderUnavailableProperties", encoderUnavailableProperties}};
  // A trial write whose text is dropped: it finds strings the writer cannot encode here instead of
  // at the later send. The empty object returned then is refused by parse, which wants six
  // members.
  try {
    platform::writeJsonSorted(object);
  } catch (const platform::JsonError&) {
    return platform::Json::object();
  }
  return object;
}

std::optional<ZYLIOSNativeProfile> ZYLIOSNativeProfile::parse(const platform::Json& value) {
  // Exactly six members, together with the presence of all six names below, rules out unknown
  // extra members. It also means the later at() calls find their keys.
  if (!value.is_object() || value.size() != 6) return std::nullopt;
  for (const char* key :
       {"codec", "profile", "decoderProfile", "encoderGeneration", "decoderGeneration", "encoderUnavailableProperties"})
    if (!value.contains(key)) return std::nullopt;
  ZYLIOSNativeProfile result;
  const auto& codecWord = value.at("codec");
  const auto codec = codecWord.is_string() ? videoEncoderCodec(codecWord.get_ref<const std::string&>()) : std::nullopt;
  if (!codec) return std::nullopt;
  result.codec = *codec;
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
  // The steps above check types only; ranges, known property names and the agreement between both
  // profiles are tested here, so this call must stay last.
  if (!result.valid()) return std::nullopt;
  return result;
}

// The hello has no field for bitrate, frame delay or bit depth, so profiles that differ only in
// those match the same hello.
bool ZYLIOSNativeProfile::matches(const ZYLHello& hello) const {
  return hello.codec() == wireValue(codec) && hello.width() == profile.width && hello.height() == profile.height &&
         hello.framesPerSecond() == profile.fps && !hello.chroma444() && !hello.hdr() && !hello.extendedGamepad() &&
         hello.androidHost() && (hello.audioChannels() == 0 || hello.audioChannels() == 2);
}

}  // namespace zyl::core
