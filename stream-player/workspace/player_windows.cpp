#include "stream-player/workspace/player_windows.hpp"

namespace zyl::player {

void PlayerWindows::registerWindow(const std::string& key, std::shared_ptr<PlayerWindow> window) {
  open_[key] = std::move(window);
}

bool PlayerWindows::isOpen(const std::string& key) const { return open_.contains(key); }

std::vector<std::string> PlayerWindows::keys() const {
  std::vector<std::string> result;
  for (const auto& entry : open_) result.push_back(entry.first);
  return result;
}

}  // namespace zyl::player
