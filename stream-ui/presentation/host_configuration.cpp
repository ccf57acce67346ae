/*
 * Turns the host's sending choices into JSON and back, and decides which of them the native media
 * limits admit. The checks share one path: a resolution becomes a pixel size, size and rate become
 * a profile through the encoder response, and productAllowed() tests that profile for the codec.
 * The resolution lists and the availability note rest on that answer and compute it anew on every
 * call, so an edited field counts at once.
 */
#include "stream-ui/presentation/host_configuration.hpp"

#include <algorithm>

#include "stream-core/protocol/host_encoder_response.hpp"
#include "stream-core/protocol/ios_native_profile.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/presentation/stored_object.hpp"
#include "stream-ui/presentation/video_choice_words.hpp"

namespace zyl::ui {
namespace {

using platform::Json;

// Shared by decode() and productAllowed(), so both accept the same range: 1 and 60 pass, 0 and 61
// do not.
bool rateAllowed(std::int64_t fps) { return fps >= 1 && fps <= 60; }

}  // namespace

// The keys must stay equal to those decode() reads. A renamed "codec" would not even fail: it
// would silently load as automatic.
std::string ZYLHostConfiguration::encoded() const {
  return encodeInOrder({{"codec", encodeRawValue(codec)},
                        {"resolution", encodeRawValue(resolution)},
                        {"framesPerSecond", Json(framesPerSecond)},
                        {"audio", encodeRawValue(audio)},
                        {"response", encodeRawValue(response)}});
}

ZYLHostConfiguration ZYLHostConfiguration::decode(std::string_view bytes) {
  const auto stored = ZYLStoredObject::parse(bytes);
  ZYLHostConfiguration configuration;
  configuration.codec = stored.optionalEnumeration<ZYLVideoCodec>("codec").value_or(ZYLVideoCodec::automatic);
  configuration.resolution = stored.enumeration<ZYLResolution>("resolution");
  configuration.framesPerSecond = stored.wholeNumber("framesPerSecond");
  configuration.audio = stored.enumeration<ZYLHostAudioRoute>("audio");
  configuration.response = stored.enumeration<ZYLFramePacing>("response");
  // These values can be read as enumeration cases or whole numbers, so they need a check of their
  // own. The native limits are not tested here: a configuration whose profile exceeds them still
  // loads, and isProductProfileValid() then gives false.
  if (configuration.resolution == ZYLResolution::automatic || configuration.codec == ZYLVideoCodec::av1 ||
      !rateAllowed(configuration.framesPerSecond)) {
    throw ZYLDecodingError(ZYLDecodingError::Kind::dataCorrupted, ZYLStoredObject::path("codec"),
                           "Invalid Host configuration");
  }
  return configuration;
}

std::optional<core::ZYLVideoEncoderCodec> ZYLHostConfiguration::encoderCodec() const {
  switch (codec.value()) {
    case ZYLVideoCodec::automatic: return std::nullopt;
    case ZYLVideoCodec::hevc: return core::ZYLVideoEncoderCodec::hevc;
    case ZYLVideoCodec::h264:
    case ZYLVideoCodec::av1: return core::ZYLVideoEncoderCodec::h264;
  }
  return std::nullopt;
}

core::ZYLDeviceCodecProfile ZYLHostConfiguration::mediaProfile() const { return mediaProfile(resolution); }

core::ZYLDeviceCodecProfile ZYLHostConfiguration::mediaProfile(ZYLResolution size) const {
  const ZYLPixelSize pixels = pixelSize(size).value_or(ZYLPixelSize{0, 0});
  return mediaProfile(pixels.width, pixels.height, framesPerSecond);
}

core::ZYLDeviceCodecProfile ZYLHostConfiguration::mediaProfile(std::int64_t width, std::int64_t height,
                                                                std::int64_t fps) const {
  // The two enumerations share their order; the position always converts.
  const auto encoderResponse = core::ZYLHostEncoderResponse::fromRawValue(static_cast<int>(response.value()));
  // The cast carries only the ordinal, so reordering either enumeration would pick a different
  // response without any error.
  return encoderResponse.value_or(core::ZYLHostEncoderResponse::balanced).profile(width, height, fps);
}

bool ZYLHostConfiguration::productAllowed(const core::ZYLDeviceCodecProfile& profile) const {
  // Tests the rate of the given profile, not `framesPerSecond`, because a caller can pass a
  // profile made for another rate.
  if (!rateAllowed(profile.fps)) return false;
  // Must come before encoderCodec(), which maps av1 to H.264; without this line av1 would be
  // judged by the H.264 limits and could pass.
  if (codec == ZYLVideoCodec::av1) return false;
  if (const auto single = encoderCodec()) return core::ZYLIOSNativeProfile::productAllowed(*single, profile);
  // Automatic leaves the codec open, so one match is enough: a profile refused for H.264 but
  // admitted for HEVC passes.
  return core::ZYLIOSNativeProfile::productAllowed(core::ZYLVideoEncoderCodec::h264, profile) ||
         core::ZYLIOSNativeProfile::productAllowed(core::ZYLVideoEncoderCodec::hevc, profile);
}

bool ZYLHostConfiguration::isProductProfileValid() const { return productAllowed(mediaProfile()); }

std::vector<ZYLResolution> ZYLHostConfiguration::allowedResolutions() const {
  std::vector<ZYLResolution> allowed;
  for (const ZYLResolution choice : ZYLResolution::manualChoices()) {
    if (productAllowed(mediaProfile(choice))) allowed.push_back(choice);
  }
  return allowed;
}

std::vector<ZYLResolution> ZYLHostConfiguration::resolutionChoices() const {
  const auto allowed = allowedResolutions();
  std::vector<ZYLResolution> choices;
  for (const ZYLResolution choice : ZYLResolution::manualChoices()) {
    // The current resolution stays listed even when its profile fails, so a picker can still show
    // the selection. Filtering the manual list, rather than appending to `allowed`, keeps the
    // order and adds no duplicate.
    if (choice == resolution || std::find(allowed.begin(), allowed.end(), choice) != allowed.end()) {
      choices.push_back(choice);
    }
  }
  return choices;
}

bool ZYLHostConfiguration::codecAvailable(ZYLVideoCodec candidate) { return candidate != ZYLVideoCodec::av1; }

std::optional<std::string> ZYLHostConfiguration::codecAvailabilityNote() const {
  // Judges the whole configuration, so a size or rate beyond the limits brings up the note as well
  // as an unavailable codec.
  if (isProductProfileValid()) return std::nullopt;
  return ZYLCopy::text("Unsupported", "Tidak didukung");
}

}  // namespace zyl::ui
