// What the workspace's windows tell it: a session window asks before it
// closes, a closing tool window raises its session, and key status moves
// input capture between the session windows.
#include "stream-player/extensions/desktop_extensions.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

namespace {

constexpr std::string_view kToolPrefix = "tool:";

std::optional<std::string> sessionOf(const std::string& key) {
  const auto prefix = PlayerWorkspace::kSessionKeyPrefix;
  if (!key.starts_with(prefix)) return std::nullopt;
  return key.substr(prefix.size());
}

}  // namespace

bool PlayerWorkspace::windowShouldClose(const std::string& key) {
  if (key.empty()) return true;
  if (mayClose.erase(key)) return true;
  if (const auto id = sessionOf(key)) {
    confirmStop(*id);
    return false;
  }
  if (key == "settings") return !settingsMayClose || settingsMayClose();
  return true;
}

void PlayerWorkspace::windowWillClose(const std::string& key) {
  if (key.starts_with(kLocalFirstKeyPrefix)) {
    // The first-stream question closed unanswered: no stream.
    const auto draft = localDrafts.find(key.substr(kLocalFirstKeyPrefix.size()));
    if (draft == localDrafts.end()) return;
    auto answer = std::move(draft->second);
    localDrafts.erase(draft);
    answer.give(std::nullopt);
  } else if (key.starts_with(kToolPrefix)) {
    const std::string session = sessionKey(key.substr(key.rfind(':') + 1));
    if (windows->isOpen(session)) windows->focusWindow(session);
  }
}

void PlayerWorkspace::windowDidBecomeKey(const std::string& key) {
  const auto id = sessionOf(key);
  if (!id || !sessionOpen(*id)) return;
  ReviewSessionState next = *state_.current();
  next.focus(*id);
  set(state_, std::move(next));
}

void PlayerWorkspace::windowDidResignKey(const std::string& key) { sessionWindowLeft(key); }

// A minimised window would keep the keyboard it holds: released as when
// another window becomes key.
void PlayerWorkspace::windowDidMiniaturize(const std::string& key) { sessionWindowLeft(key); }

void PlayerWorkspace::sessionWindowLeft(const std::string& key) {
  const auto id = sessionOf(key);
  if (!id || !sessionOpen(*id)) return;
  if (!isReview) {
    if (const auto extensions = features(*id)) extensions->release();
  }
  updateSession(*id, [](ReviewSession& session) { session.inputCaptured = false; });
}

}  // namespace zyl::player
