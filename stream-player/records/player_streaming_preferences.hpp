#pragma once
// The player's streaming preferences and the smart engine's verdict on them.
// A plain value; checked() calls the engine's protocol service on the
// calling thread.
#include <cstdint>
#include <string>

#include "platform/json.hpp"
#include "smart-client/desktop/desktop_media_profile.hpp"

namespace zyl::player {

struct PlayerStreamingPreferences {
  std::int64_t version = 1;
  std::string resolution = "auto";  // "auto" lifts the size check
  std::int64_t fps = 60;
  std::string codec = "auto";
  std::int64_t bitrateLimitMbps = 0;  // 0: no limit

  struct Checked {
    smart::DesktopMediaProfile profile;
    bool allowed = false;
    bool bitrateWarning = false;
  };

  // {"version", "resolution", "fps", "codec", "bitrateLimitMbps"}.
  platform::Json json() const;
  // The "streaming_preferences" service's verdict. The engine's refusal is
  // its ZYLSmartError; a reply of another shape (wrong keys, profile out of
  // width 2..3840, height 2..2160, fps 30..120, bitrate 3..100) is
  // DesktopWire::Failure invalid.
  Checked checked() const;

  friend bool operator==(const PlayerStreamingPreferences&, const PlayerStreamingPreferences&) = default;
};

}  // namespace zyl::player
