/*
 * Turns the engine choice into text and back, and decides whether the native engine may serve a
 * frame rate. Saving writes the text that reading compares against, so a choice survives the round
 * trip. The rate check builds an encoder profile, fetches the hardware cells for it and needs one
 * match.
 */
#include "stream-host/desktop-broker/stream_engine.hpp"

#include <algorithm>

#include "stream-host/codecs/runtime_video_capabilities.hpp"

namespace zyl::host {

std::string_view rawValue(ZYLStreamEngine engine) { return engine == ZYLStreamEngine::smart ? "smart" : "native"; }

std::string_view label(ZYLStreamEngine engine) {
  return engine == ZYLStreamEngine::smart ? "ZYL Smart Engine" : "ZYL Native Engine";
}

ZYLStreamEngine selectedStreamEngine(const platform::UserDefaults& defaults) {
  const auto stored = defaults.string(kStreamEngineKey);
  // The presence test comes first, so a missing key gives native without touching the empty
  // optional.
  return stored && *stored == "smart" ? ZYLStreamEngine::smart : ZYLStreamEngine::native;
}

void saveStreamEngine(ZYLStreamEngine engine, platform::UserDefaults& defaults) {
  defaults.set(kStreamEngineKey, std::string(rawValue(engine)));
}

RuntimeCodecProfile nativeRateProfile(const smart::DesktopMediaProfile& profile) {
  // The fields are set by position; 50 Mbps becomes 50,000,000.
  return RuntimeCodecProfile{profile.width, profile.height, profile.fps, 8,    profile.bitrateMbps * 1'000'000,
                             true,          false,          false,       false};
}

bool verifiedNativeRate(const smart::DesktopMediaProfile& profile, const RuntimeCodecMatrix& encoders) {
  if (profile.fps <= 60) return true;
  const RuntimeCodecProfile asked = nativeRateProfile(profile);
  // An empty matrix has no match, so the rate is refused.
  return std::any_of(encoders.entries.begin(), encoders.entries.end(), [&](const RuntimeCodecCapability& cell) {
    return cell.codec == RuntimeVideoCodec::hevc && !cell.profile.rtp && cell.hardware() && cell.usable(asked);
  });
}

bool verifiedNativeRate(const smart::DesktopMediaProfile& profile) {
  // Repeated here so that 60 fps or less skips the encoder lookup.
  if (profile.fps <= 60) return true;
  return verifiedNativeRate(profile, RuntimeVideoCapabilities::encoders(nativeRateProfile(profile),
                                                                        StreamEncoderMode::hardwareOnly, std::nullopt));
}

}  // namespace zyl::host
