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

// Without a toolkit there is no window to put a sheet on.
void PlayerWindows::sheetAlert(const std::string&, const std::string&, const std::string&, std::vector<std::string>,
                               AlertCompletion) {}

std::shared_ptr<void> PlayerWindows::installKeyMonitor(KeyMonitor handler) {
  monitor_ = std::make_shared<KeyMonitor>(std::move(handler));
  return monitor_;
}

void PlayerWindows::removeKeyMonitor(const std::shared_ptr<void>& token) {
  if (token && token == monitor_) monitor_.reset();
}

bool PlayerWindows::keyDown(const PlayerKeyEvent& event) const {
  const auto monitor = monitor_;
  return monitor && *monitor && (*monitor)(event);
}

}  // namespace zyl::player
