#pragma once
// What a reset of one settings category puts back: the fields of a
// default-made PlayerPreferences that the category's page edits, one
// change per field so each reaches the draft on its own. The appearance
// belongs to no category and is never reset.
#include <functional>
#include <vector>

#include "stream-player/model/player_preferences.hpp"
#include "stream-player/model/review_session_state.hpp"

namespace zyl::player {

using PreferenceChange = std::function<void(PlayerPreferences&)>;

// In field order; empty for a category without editable fields.
std::vector<PreferenceChange> categoryDefaults(SettingsCategory category);

}  // namespace zyl::player
