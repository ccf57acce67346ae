/*
 * Moves session entries between foreground, paused and capturing input. open ends in activate,
 * which pauses the session it replaces, whereas focus changes the foreground without touching any
 * paused flag. update applies the capture rule after each change.
 */
#include "stream-player/model/review_session_state.hpp"

namespace zyl::player {

void ReviewSessionState::open(const std::string& id, bool input) {
  // An existing entry keeps its own inputGranted; the argument counts only for a new one.
  if (!sessions.contains(id)) {
    ReviewSession session;
    session.inputGranted = input;
    sessions.emplace(id, std::move(session));
  }
  activate(id);
}

void ReviewSessionState::activate(const std::string& id) {
  const auto entry = sessions.find(id);
  if (entry == sessions.end()) return;
  if (foreground && *foreground != id) {
    if (const auto previous = sessions.find(*foreground); previous != sessions.end()) {
      previous->second.paused = true;
      previous->second.inputCaptured = false;
    }
  }
  foreground = id;
  entry->second.paused = false;
  entry->second.inputCaptured = false;
}

void ReviewSessionState::focus(const std::string& id) {
  if (!sessions.contains(id)) return;
  for (auto& [other, session] : sessions)
    if (other != id) session.inputCaptured = false;
  foreground = id;
}

void ReviewSessionState::update(const std::string& id, const std::function<void(ReviewSession&)>& change) {
  const auto entry = sessions.find(id);
  if (entry == sessions.end()) return;
  // Working on a copy leaves the entry unchanged if change throws. An empty foreground differs
  // from every id, so capture is then refused.
  ReviewSession session = entry->second;
  change(session);
  if (foreground != id || session.paused || session.gate != SessionGate::normal || !session.inputGranted)
    session.inputCaptured = false;
  entry->second = std::move(session);
}

}  // namespace zyl::player
