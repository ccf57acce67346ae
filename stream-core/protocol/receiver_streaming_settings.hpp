#pragma once
// The streaming settings a receiver wants hosts to use, and their
// fixed-layout media preference as the media selection reads it. Plain
// values; may cross threads.
#include <array>
#include <cstdint>
#include <string>

#include "platform/json.hpp"

namespace zyl::core {

// Eight words: fixed-size flag, width, height, frames per second, codec
// number (0 automatic, 2 H.264, 3 HEVC, 4 AV1), bitrate mode (0 automatic,
// 1 fixed in word 7, 2 fixed in word 8), bitrate in Mbit/s, second bitrate.
struct ZYLMediaPreference {
  std::array<std::uint32_t, 8> words{};

  friend bool operator==(const ZYLMediaPreference&, const ZYLMediaPreference&) = default;
};

struct ZYLReceiverStreamingSettings {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t framesPerSecond = 0;
  std::int64_t bitrateMbps = 0;
  bool automaticBitrate = false;
  bool automaticResolution = false;
  std::string codec;  // "h264", "hevc", "av1"; anything else is automatic
  bool hdr = false;
  bool stretch = false;
  std::int64_t audioChannels = 0;
  bool playAudioOnComputer = false;
  bool touchscreenTrackpad = false;
  bool desktopMouse = false;
  bool unlockFrameRate = false;
  bool fullRange = false;
  std::string framePacing;

  // The sixteen members ("fps", "bitrate", "playAudioOnPc", "unlockFps" for
  // the renamed fields).
  platform::Json json() const;
  ZYLMediaPreference mediaPreference() const;

  friend bool operator==(const ZYLReceiverStreamingSettings&, const ZYLReceiverStreamingSettings&) = default;
};

}  // namespace zyl::core
