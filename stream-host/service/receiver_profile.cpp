/*
 * Adapts a stream profile to the connection mode and turns an access code into a 64-bit token; the
 * two functions are independent and keep no state.
 */
#include "stream-host/service/receiver_profile.hpp"

#include <openssl/sha.h>

#include <algorithm>
#include <string>

#include "platform/text.hpp"

namespace zyl::host {

StreamProfile prepared(const StreamProfile& profile, ReceiverConnectionMode mode) {
  if (mode == ReceiverConnectionMode::physicalTV) return profile;
  // Working on a copy means that a field not set below passes through, including one added to the
  // profile later.
  StreamProfile light = profile;
  light.width = 1280;
  light.height = 720;
  light.fps = 30;
  light.bitrateMbps = 6;
  light.encryptedMedia.reset();
  light.desktopAudioAllowed.reset();
  light.scalingMode = StreamScalingMode::fit;
  light.scalingProcessor = StreamScalingProcessor::native;
  light.chromaSampling = StreamChromaSampling::yuv420;
  light.colorRange = StreamColorRange::limited;
  // The user's percentage is kept but bounded: 300 becomes 255 and -5 becomes 0.
  light.videoFECPercentage = std::clamp<std::int64_t>(profile.videoFECPercentage, 0, 255);
  light.videoCodec = StreamVideoCodec::h264;
  light.dynamicRange = StreamDynamicRange::sdr;
  light.displayConfiguration = StreamDisplayConfiguration::keepCurrent;
  light.displayRefreshPolicy = StreamDisplayRefreshPolicy::keepCurrent;
  light.adaptiveResolution = false;
  light.audioLayout = StreamAudioLayout::stereo;
  return light;
}

std::uint64_t sessionToken(std::string_view accessCode) {
  const std::string code = platform::toUpper(platform::trimWhitespace(accessCode));
  // The length is counted in bytes after trimming, so " ab2c " gives the token of "AB2C", while a
  // character of several bytes counts as more than one.
  if (code.size() != 4) return 0;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(code.data()), code.size(), digest);
  std::uint64_t token = 0;
  for (int i = 0; i < 8; ++i) token = (token << 8) | digest[i];
  // 0 is the answer for an unusable code, so a real digest must not produce it.
  return token == 0 ? 1 : token;
}

}  // namespace zyl::host
