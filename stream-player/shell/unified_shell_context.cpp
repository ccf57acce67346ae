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

std::string UnifiedShellContext::role() const {
  const auto app = app_.lock();
  return app ? *app->role.current() : std::string();
}

void UnifiedShellContext::setRole(const std::string& value) {
  if (const auto app = app_.lock()) app->setRole(value);
}

std::string UnifiedShellContext::section() const {
  const auto app = app_.lock();
  return app ? *app->section.current() : std::string();
}

bool UnifiedShellContext::quitting() const {
  const auto app = app_.lock();
  return app && app->quitting;
}

bool UnifiedShellContext::hostActive() const {
  const auto app = app_.lock();
  return app && app->host && app->host->activity().has_value();
}

std::optional<std::string> UnifiedShellContext::version() const {
#ifdef ZYL_PRODUCT_VERSION
  return std::string(ZYL_PRODUCT_VERSION);
#else
  return std::nullopt;
#endif
}

void UnifiedShellContext::showRole() {
  if (const auto app = app_.lock()) app->showRole();
}

void UnifiedShellContext::showTrustedDevices() {
  if (const auto app = app_.lock()) app->showTrustedDevices();
}

void UnifiedShellContext::refreshToolbars() {
  if (const auto app = app_.lock()) app->refreshToolbars();
}

void UnifiedShellContext::refreshHostSettings() {
  const auto app = app_.lock();
  if (app && app->host) app->host->refreshSettings();
}

void UnifiedShellContext::layoutHost() {
  const auto app = app_.lock();
  if (app && app->host) app->host->layout();
}

void UnifiedShellContext::showAbout() {
  const auto app = app_.lock();
  if (app && app->host) app->host->showAbout();
}

void UnifiedShellContext::showDiagnostics() {
  const auto app = app_.lock();
  if (app && app->host) app->host->showDiagnostics();
}

void UnifiedShellContext::presentSettings() {
  const auto app = app_.lock();
  if (!app || !app->settingsWindow) return;
  UnifiedWorkspace::present(app->settingsWindow);
  // A window manager may refuse the focus.
  app->settingsWindow->raise();
  app->settingsWindow->activateWindow();
}

std::string UnifiedShellContext::internetDetail() const {
  const auto app = app_.lock();
  return app && app->internetSessions ? *app->internetSessions->detail.current() : std::string();
}

void UnifiedShellContext::activateInternet() {
  const auto app = app_.lock();
  if (app && app->internetSessions) app->internetSessions->activate();
}

void UnifiedShellContext::internetPairing(InternetPairingModel::Mode mode, InternetRole role) {
  const auto app = app_.lock();
  if (app && app->internetSessions) app->internetSessions->pairing(mode, role, app->reviewParent());
}

void UnifiedShellContext::pairInternet(InternetPairingMode mode) {
  internetPairing(mode == InternetPairingMode::add ? InternetPairingModel::Mode::add
                                                   : InternetPairingModel::Mode::connectCode,
                  InternetRole::player);
}

std::shared_ptr<InternetClient> UnifiedShellContext::internetHost() const {
  const auto app = app_.lock();
  return app ? app->internetHost : nullptr;
}

bool UnifiedShellContext::internetDialog() const {
  const auto app = app_.lock();
  return app && *app->internetDialog.current();
}

void UnifiedShellContext::setInternetDialog(bool value) {
  if (const auto app = app_.lock()) app->setInternetDialog(value);
}

bool UnifiedShellContext::internetMode() const {
  const auto app = app_.lock();
  return app && *app->internetMode.current();
}

void UnifiedShellContext::setInternetMode(bool value) {
  if (const auto app = app_.lock()) app->setInternetMode(value);
}

void UnifiedShellContext::updateInternetBrowse() {
  if (const auto app = app_.lock()) app->updateInternetBrowse();
}

}  // namespace zyl::player
