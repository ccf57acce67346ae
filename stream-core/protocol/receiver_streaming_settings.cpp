/*
 * Turns one set of streaming settings into a JSON object and into the eight words that media
 * selection reads. The JSON carries the values unchanged, while the words hold numbers clamped to
 * 32 bits.
 */
#include "stream-core/protocol/receiver_streaming_settings.hpp"

#include "stream-core/protocol/clamped_u32.hpp"

namespace zyl::core {
namespace {

// The match is exact and case-sensitive, so "HEVC" gives 0, automatic.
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

// 1920x1080 at 60 with "hevc" and a fixed 20 Mbit/s gives 1, 1920, 1080, 60, 3, 1, 20, 0. An
// automatic bitrate zeroes the rate word, so a leftover bitrateMbps makes no difference, but width
// and height are kept even when the resolution is automatic.
ZYLMediaPreference ZYLReceiverStreamingSettings::mediaPreference() const {
  ZYLMediaPreference preference;
  preference.words = {automaticResolution ? 0u : 1u,
                      clampedU32(width),
                      clampedU32(height),
                      clampedU32(framesPerSecond),
                      codecNumber(codec),
                      automaticBitrate ? 0u : 1u,
                      automaticBitrate ? 0u : clampedU32(bitrateMbps),
                      0u};
  return preference;
}

}  // namespace zyl::core
