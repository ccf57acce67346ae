#include "stream-player/shell/unified_shell_context.hpp"

#include <QMainWindow>

#include "stream-player/internet/internet_sessions.hpp"
#include "stream-player/shell/unified_workspace.hpp"

namespace zyl::player {

std::shared_ptr<InternetClient> UnifiedShellContext::internetPlayer() const {
  const auto app = app_.lock();
  return app ? app->internetPlayer : nullptr;
}

bool UnifiedShellContext::hasInternetSessions() const {
  const auto app = app_.lock();
  return app && app->internetSessions;
}

bool UnifiedShellContext::internetBusy() const {
  const auto app = app_.lock();
  return app && app->internetSessions && *app->internetSessions->busy.current();
}

void UnifiedShellContext::reviewInternet(const std::string& deviceID) {
  if (const auto app = app_.lock()) app->reviewInternet(deviceID);
}

QWidget* UnifiedShellContext::mainWindow() const {
  const auto app = app_.lock();
  return app ? app->mainWindow : nullptr;
}

platform::Published<std::uint64_t>* UnifiedShellContext::changes() {
  const auto app = app_.lock();
  return app ? &app->changeSignal() : nullptr;
}

}  // namespace zyl::player
