/*
 * Keeps windows as plain table entries, so the workspace can run without a toolkit. Both ways of
 * closing end in forget(), which drops the window and tells its delegate; performClose() asks the
 * delegate first. Delegates are held weakly in a map of their own, so one that is gone neither
 * blocks a close nor hears of it.
 */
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

void PlayerWindows::openWindow(const WindowRequest& request, std::weak_ptr<PlayerWindowDelegate> delegate) {
  open_[request.key] = std::make_shared<PlayerWindow>();
  delegates_[request.key] = std::move(delegate);
  keyWindow_ = request.key;
}

void PlayerWindows::focusWindow(const std::string& key) {
  if (isOpen(key)) keyWindow_ = key;
}

void PlayerWindows::closeWindow(const std::string& key) { forget(key); }

void PlayerWindows::performClose(const std::string& key) {
  if (!isOpen(key)) return;
  const auto found = delegates_.find(key);
  const auto delegate = found == delegates_.end() ? nullptr : found->second.lock();
  // Only a living delegate can refuse; a window without one closes at once.
  if (delegate && !delegate->windowShouldClose(key)) return;
  forget(key);
}

void PlayerWindows::forget(const std::string& key) {
  // The window leaves the table before the delegate hears of it, so isOpen() is already false
  // inside windowWillClose(), and closing the same key again from there stops at this line.
  if (!open_.erase(key)) return;
  if (keyWindow_ == key) keyWindow_.reset();
  const auto found = delegates_.find(key);
  if (found == delegates_.end()) return;
  // Locked before the erase, which destroys the weak pointer; the local copy keeps the delegate
  // alive through the call.
  const auto delegate = found->second.lock();
  delegates_.erase(found);
  if (delegate) delegate->windowWillClose(key);
}

std::optional<std::string> PlayerWindows::keyWindow() const {
  if (keyWindow_ && isOpen(*keyWindow_)) return keyWindow_;
  return std::nullopt;
}

// Without a toolkit there is nothing to show an alert or a menu on.
void PlayerWindows::sheetAlert(const std::string&, const std::string&, const std::string&, std::vector<std::string>,
                               AlertCompletion) {}

void PlayerWindows::modalAlert(const std::string&, const std::string&, std::vector<std::string>, AlertCompletion) {}

bool PlayerWindows::popUpMenu(const std::string&, const std::string&, std::vector<MenuItem>,
                              std::function<void(const std::string&)>) {
  return false;
}

std::shared_ptr<void> PlayerWindows::installKeyMonitor(KeyMonitor handler) {
  // A new monitor replaces the one before. The older token then matches nothing, so removing it
  // late leaves the new monitor in place.
  monitor_ = std::make_shared<KeyMonitor>(std::move(handler));
  return monitor_;
}

void PlayerWindows::removeKeyMonitor(const std::shared_ptr<void>& token) {
  if (token && token == monitor_) monitor_.reset();
}

bool PlayerWindows::keyDown(const PlayerKeyEvent& event) const {
  // The copy keeps the handler alive while it runs, even when it removes or replaces the monitor
  // itself.
  const auto monitor = monitor_;
  return monitor && *monitor && (*monitor)(event);
}

}  // namespace zyl::player
