/*
 * Turns the streaming settings into two outgoing forms: a JSON object with the wire's member
 * names, and a fixed row of eight 32-bit words.
 */
#include "stream-core/control/receiver_streaming_settings.hpp"

#include <algorithm>
#include <limits>

namespace zyl::core {
namespace {

// Clamping comes before the cast, which would otherwise wrap: -1 gives 0, not 4294967295, and
// 4294967296 gives 4294967295.
std::uint32_t clampToU32(std::int64_t value) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

// The match is exact and case-sensitive; other text gives 0.
std::uint32_t codecNumber(const std::string& codec) {
  if (codec == "h264") return 2;
  if (codec == "hevc") return 3;
  if (codec == "av1") return 4;
  return 0;
}

}  // namespace

platform::Json ZYLReceiverStreamingSettings::json() const {
  return platform::Json{{"width", width},
                        {"height", height},
                        {"fps", framesPerSecond},
                        {"bitrate", bitrateMbps},
                        {"automaticBitrate", automaticBitrate},
                        {"automaticResolution", automaticResolution},
                        {"codec", codec},
                        {"hdr", hdr},
                        {"stretch", stretch},
                        {"audioChannels", audioChannels},
                        {"playAudioOnPc", playAudioOnComputer},
                        {"touchscreenTrackpad", touchscreenTrackpad},
                        {"desktopMouse", desktopMouse},
                        {"unlockFps", unlockFrameRate},
                        {"fullRange", fullRange},
                        {"framePacing", framePacing}};
}

ZYLMediaPreference ZYLReceiverStreamingSettings::mediaPreference() const {
  ZYLMediaPreference preference;
  // Position gives each word its meaning, so the order must not change. The automatic flags are
  // inverted, with 1 for manual. Manual 1920x1080 at 60 fps, hevc and a manual 20 Mbps gives 1,
  // 1920, 1080, 60, 3, 1, 20, 0; automatic bitrate makes words six and seven 0.
  preference.words = {automaticResolution ? 0u : 1u,
                      clampToU32(width),
                      clampToU32(height),
                      clampToU32(framesPerSecond),
                      codecNumber(codec),
                      automaticBitrate ? 0u : 1u,
                      automaticBitrate ? 0u : clampToU32(bitrateMbps),
                      0u};
  return preference;
}

}  // namespace zyl::core
