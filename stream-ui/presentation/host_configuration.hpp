#pragma once
// How this device sends when it is the host: the hardware encoder's codec,
// the size and rate of the encode profile, the audio sent and the encoder's
// response. It derives the encode profile and checks it against the native
// media limits. The host settings sheet edits a copy; the coordinator
// applies it and stores it as JSON under "host-configuration". A plain
// value; any thread (the client uses it on the main thread).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stream-core/protocol/device_codec_profile.hpp"
#include "stream-core/protocol/video_encoder_codec.hpp"
#include "stream-ui/presentation/settings_enumerations.hpp"

namespace zyl::ui {

struct ZYLHostConfiguration {
  ZYLVideoCodec codec = ZYLVideoCodec::automatic;
  ZYLResolution resolution = ZYLResolution::p720;
  std::int64_t framesPerSecond = 30;
  ZYLHostAudioRoute audio = ZYLHostAudioRoute::device;
  ZYLFramePacing response = ZYLFramePacing::balanced;

  // "codec", "resolution", "framesPerSecond", "audio", "response".
  std::string encoded() const;
  // "codec" optional (missing or null: automatic), then the other four
  // required in that order, each failure a ZYLDecodingError naming its key;
  // then automatic resolution, av1 or a rate outside 1..60 is refused as
  // dataCorrupted at "codec", "Invalid Host configuration".
  static ZYLHostConfiguration decode(std::string_view bytes);

  // The encoder's codec: nothing (the encoder chooses) for automatic, H.264
  // for av1, which the hardware encoder lacks.
  std::optional<core::ZYLVideoEncoderCodec> encoderCodec() const;
  // The encode profile of this resolution and rate.
  core::ZYLDeviceCodecProfile mediaProfile() const;
  // The encode profile of `resolution` (automatic 0 x 0) at this rate.
  core::ZYLDeviceCodecProfile mediaProfile(ZYLResolution resolution) const;
  // The encoder response at the position of `response`, for any size.
  core::ZYLDeviceCodecProfile mediaProfile(std::int64_t width, std::int64_t height, std::int64_t fps) const;
  // 1..60 fps, no av1, and the native limits of the encoder codec (for
  // automatic H.264, else HEVC) admit `profile`.
  bool productAllowed(const core::ZYLDeviceCodecProfile& profile) const;
  bool isProductProfileValid() const;
  // The manual resolutions whose profile passes, in their order.
  std::vector<ZYLResolution> allowedResolutions() const;
  // Those plus this resolution, in the manual order (never automatic).
  std::vector<ZYLResolution> resolutionChoices() const;
  // False only for av1, whatever the configuration.
  static bool codecAvailable(ZYLVideoCodec codec);
  // "Unsupported" in the current language unless the profile is valid.
  std::optional<std::string> codecAvailabilityNote() const;

  friend bool operator==(const ZYLHostConfiguration&, const ZYLHostConfiguration&) = default;
};

}  // namespace zyl::ui
