#pragma once
// What the player's user chooses once for all sessions. A plain value; its
// saved form is one JSON object of which every member is required.
#include <string>

#include "platform/json.hpp"
#include "stream-player/records/player_streaming_preferences.hpp"

namespace zyl::player {

struct PlayerPreferences {
  std::string appearance = "system";  // "system", "dark" or "light"
  PlayerStreamingPreferences streaming;
  std::string audio = "Stereo 2.0";
  std::string scaling = "Fit";
  bool cursor = true;
  bool statistics = false;
  bool relativeMouse = false;

  friend bool operator==(const PlayerPreferences&, const PlayerPreferences&) = default;
};

// from_json throws platform::JsonError for a missing or mistyped member
// (also inside "streaming"), changing nothing.
void to_json(platform::Json& json, const PlayerPreferences& value);
void from_json(const platform::Json& json, PlayerPreferences& value);

}  // namespace zyl::player
