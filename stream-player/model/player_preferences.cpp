/*
 * Maps PlayerPreferences to and from its JSON object through the to_json and from_json hooks that
 * the JSON library finds by argument type. Both use the same seven member names, so a new field
 * belongs in both.
 */
#include "stream-player/model/player_preferences.hpp"

#include "stream-player/records/strict_members.hpp"

namespace zyl::player {

using platform::Json;

void to_json(Json& json, const PlayerPreferences& value) {
  json = Json{{"appearance", value.appearance}, {"streaming", value.streaming},
              {"audio", value.audio},           {"scaling", value.scaling},
              {"cursor", value.cursor},         {"statistics", value.statistics},
              {"relativeMouse", value.relativeMouse}};
}

void from_json(const Json& json, PlayerPreferences& value) {
  // Reading goes into a fresh value that is moved out last, so an exception halfway leaves the
  // caller's preferences untouched.
  PlayerPreferences read;
  read.appearance = strict::text(json, "appearance");
  const Json& streaming = strict::member(json, "streaming");
  if (!streaming.is_object()) throw platform::JsonError("member \"streaming\" is not an object");
  read.streaming = streaming.get<PlayerStreamingPreferences>();
  read.audio = strict::text(json, "audio");
  read.scaling = strict::text(json, "scaling");
  read.cursor = strict::boolean(json, "cursor");
  read.statistics = strict::boolean(json, "statistics");
  read.relativeMouse = strict::boolean(json, "relativeMouse");
  value = std::move(read);
}

}  // namespace zyl::player
