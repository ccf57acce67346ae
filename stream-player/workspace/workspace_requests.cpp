// Abandoning a request to a computer: its peer connection goes, and its
// pending desktop request unless its session window shows a session.
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

void PlayerWorkspace::cancelRequest(const std::string& id) {
  setResult(id, std::nullopt);
  requestWindowClosed(id);
}

void PlayerWorkspace::dropPeer(const std::string& id) {
  const auto peer = peers.find(id);
  if (peer == peers.end()) return;
  const auto connection = peer->second;
  peers.erase(peer);
  connection->cancel();
}

void PlayerWorkspace::requestWindowClosed(const std::string& id) {
  dropPeer(id);
  if (isReview || sessionOpen(id)) return;
  desktop->cancel(id);
}

}  // namespace zyl::player
