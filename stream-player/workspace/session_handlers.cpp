#include "stream-player/workspace/player_workspace.hpp"

// The effects of the desktop sessions' reports on the session windows come
// with the session and tool windows; until then the reports change nothing
// and no key event is a shortcut.

namespace zyl::player {

void PlayerWorkspace::smartPreflightFailed(const std::string&, std::function<void()>) {}
void PlayerWorkspace::sessionChanged(const std::string&, const std::string&) {}
void PlayerWorkspace::sessionReady(const std::string&, const std::string&) {}
void PlayerWorkspace::sessionFeaturesChanged(const std::string&, std::shared_ptr<SessionFeatures>) {}
void PlayerWorkspace::sessionEnded(const std::string&, const std::string&) {}
bool PlayerWorkspace::sessionShortcut(const PlayerKeyEvent&) { return false; }

}  // namespace zyl::player
