#pragma once
// The player's streaming preferences and the smart engine's verdict on them.
// A plain value; checked() calls the engine's protocol service on the
// calling thread.
#include <cstdint>
#include <functional>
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
  // Answers a request to the engine core's protocol entry with the reply's
  // "value", or throws its failure.
  using Core = std::function<platform::Json(const platform::Json&)>;

  // {"version", "resolution", "fps", "codec", "bitrateLimitMbps"}.
  platform::Json json() const;
  // "1920x1080 · 120 FPS · HEVC · 20 Mbps"; "Auto" for no limit.
  std::string summary() const;
  // The "streaming_preferences" service's verdict. The core's refusal is
  // its ZYLSmartError; a reply of another shape (no "profile" object or
  // "allowed" boolean, profile out of width 2..3840, height 2..2160, fps
  // 30..120, bitrate 3..100, texts over 128 bytes, or an allowed profile
  // the media rule refuses) is DesktopWire::Failure invalid.
  Checked checked(const Core& core = defaultCore()) const;
  static Core defaultCore();

  friend bool operator==(const PlayerStreamingPreferences&, const PlayerStreamingPreferences&) = default;
};

// The saved form: the five members, each required and of its JSON type
// (whole JSON integers for the numbers); from_json throws
// platform::JsonError otherwise.
void to_json(platform::Json& json, const PlayerStreamingPreferences& value);
void from_json(const platform::Json& json, PlayerStreamingPreferences& value);

}  // namespace zyl::player
