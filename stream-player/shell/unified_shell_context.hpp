#pragma once
// What the player's views read of the unified workspace and ask of it: its
// internet client, its coordinator's answers, the review of an internet
// computer, its main window, and for the manager's header, footer and
// network panel its role, section, quit, host role and settings window. Holds the workspace weakly: once it is
// gone, every answer is empty and every request does nothing. Main thread.
#include <memory>
#include <string>

#include "stream-player/window/shell_context.hpp"

namespace zyl::player {

class UnifiedWorkspace;

class UnifiedShellContext final : public ShellContext {
 public:
  explicit UnifiedShellContext(std::weak_ptr<UnifiedWorkspace> app) : app_(std::move(app)) {}

  std::shared_ptr<InternetClient> internetPlayer() const override;
  bool hasInternetSessions() const override;
  bool internetBusy() const override;
  void reviewInternet(const std::string& deviceID) override;
  void pairInternet(InternetPairingMode mode) override;
  QWidget* mainWindow() const override;
  platform::Published<std::uint64_t>* changes() override;

  std::string role() const override;
  void setRole(const std::string& value) override;
  std::string section() const override;
  bool quitting() const override;
  bool hostActive() const override;
  std::optional<std::string> version() const override;
  void showRole() override;
  void showTrustedDevices() override;
  void refreshToolbars() override;
  void refreshHostSettings() override;
  void layoutHost() override;
  void showAbout() override;
  void showDiagnostics() override;
  void presentSettings() override;
  std::string internetDetail() const override;
  void activateInternet() override;
  void internetPairing(InternetPairingModel::Mode mode, InternetRole role) override;
  std::shared_ptr<InternetClient> internetHost() const override;
  bool internetDialog() const override;
  void setInternetDialog(bool value) override;
  bool internetMode() const override;
  void setInternetMode(bool value) override;
  void updateInternetBrowse() override;

 private:
  std::weak_ptr<UnifiedWorkspace> app_;
};

}  // namespace zyl::player
