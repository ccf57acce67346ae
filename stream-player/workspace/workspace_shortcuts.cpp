// The session shortcuts: Control-Option-Shift with one letter, in the key
// session window of the active application.
#include <algorithm>
#include <cctype>

#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

bool PlayerWorkspace::sessionShortcut(const PlayerKeyEvent& event) {
  if (!event.applicationActive || !event.keyWindow.starts_with(kSessionKeyPrefix)) return false;
  if (!windows->isOpen(event.keyWindow)) return false;
  if (!event.shift || !event.control || !event.option || event.command) return false;
  const std::string id = event.keyWindow.substr(kSessionKeyPrefix.size());
  std::string key = event.characters;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  if (key == "q") {
    edit(id, [](ReviewSession& session) {
      session.inputCaptured = false;
      session.compact = false;
    });
  } else if (key == "p") {
    togglePause(id);
  } else if (key == "x") {
    confirmStop(id);
  } else if (key == "f") {
    fullscreen(id);
  } else if (key == "l") {
    showSwitcher(id);
  } else {
    return false;
  }
  return true;
}

}  // namespace zyl::player
