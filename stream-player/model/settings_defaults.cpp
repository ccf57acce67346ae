/*
 * Builds a list of small functions, each copying one default field into the preferences it is
 * given. Nothing changes until the caller runs them.
 */
#include "stream-player/model/settings_defaults.hpp"

namespace zyl::player {

std::vector<PreferenceChange> categoryDefaults(SettingsCategory category) {
  const PlayerPreferences fresh;
  switch (category) {
    case SettingsCategory::video:
      // Each function holds its own copy of fresh, a local that is gone by the time they run;
      // capturing it by reference would leave them dangling.
      return {
          [fresh](PlayerPreferences& p) { p.streaming = fresh.streaming; },
          [fresh](PlayerPreferences& p) { p.audio = fresh.audio; },
          [fresh](PlayerPreferences& p) { p.scaling = fresh.scaling; },
          [fresh](PlayerPreferences& p) { p.statistics = fresh.statistics; },
      };
    case SettingsCategory::input:
      return {
          [fresh](PlayerPreferences& p) { p.cursor = fresh.cursor; },
          [fresh](PlayerPreferences& p) { p.relativeMouse = fresh.relativeMouse; },
      };
    case SettingsCategory::general:
    case SettingsCategory::shortcuts:
    case SettingsCategory::access:
    case SettingsCategory::network:
    case SettingsCategory::diagnostics:
      break;
  }
  return {};
}

}  // namespace zyl::player
