#pragma once
// What the player's views read of the application shell, without including
// it (the shell sits above them): the player's internet client, the
// internet session coordinator's answers, the main window, and the host
// role's internet client with the access overlay's flag and the route. Each may be
// absent; the stand-alone manager window passes an empty context, tests a
// fake. Main thread.
#include <memory>
#include <optional>
#include <string>

#include "platform/published.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/account/internet_role.hpp"
#include "stream-player/internet/internet_pairing_model.hpp"

class QWidget;

namespace zyl::player {

enum class InternetPairingMode { add, connectCode };

class ShellContext {
 public:
  virtual ~ShellContext() = default;

  // The player role's internet client; null when there is none.
  virtual std::shared_ptr<InternetClient> internetPlayer() const { return nullptr; }
  // Whether an internet session coordinator exists (none in review mode).
  virtual bool hasInternetSessions() const { return false; }
  // The coordinator's answers; false / nothing until it exists.
  virtual bool internetBusy() const { return false; }
  virtual void reviewInternet(const std::string& deviceID) { (void)deviceID; }
  virtual void pairInternet(InternetPairingMode mode) { (void)mode; }
  // The window that alerts of the shell's views attach to; null when none.
  virtual QWidget* mainWindow() const { return nullptr; }
  // Announced whenever anything the views read here changes, the internet
  // client's devices, status and support included.
  virtual platform::Published<std::uint64_t>* changes() { return nullptr; }

  // The manager's header and footer: the selected role ("Host" or
  // "Player") and settings section, the quit under way, whether the host
  // shares now, and the build's version (none when unknown).
  virtual std::string role() const { return {}; }
  virtual void setRole(const std::string& value) { (void)value; }
  virtual std::string section() const { return {}; }
  virtual bool quitting() const { return false; }
  virtual bool hostActive() const { return false; }
  virtual std::optional<std::string> version() const { return std::nullopt; }
  virtual void showRole() {}
  // The trusted local devices window of the selected role, not automatic.
  virtual void showTrustedDevices() {}
  virtual void refreshToolbars() {}
  // The host role's settings refresh, layout, About and diagnostics.
  virtual void refreshHostSettings() {}
  virtual void layoutHost() {}
  virtual void showAbout() {}
  virtual void showDiagnostics() {}
  // The settings window, brought to the front within its screen, raised
  // and activated; nothing without one.
  virtual void presentSettings() {}
  // The coordinator's detail line ("" without one), activation, and its
  // pairing window of `role` in `mode` on the main window; both do nothing
  // without a coordinator.
  virtual std::string internetDetail() const { return {}; }
  virtual void activateInternet() {}
  virtual void internetPairing(InternetPairingModel::Mode mode, InternetRole role) {
    (void)mode;
    (void)role;
  }
  // The host role's internet client; null when there is none.
  virtual std::shared_ptr<InternetClient> internetHost() const { return nullptr; }
  // Whether the internet access overlay is asked for, and the route
  // choice (true: internet) with the browsing refresh that follows it.
  virtual bool internetDialog() const { return false; }
  virtual void setInternetDialog(bool value) { (void)value; }
  virtual bool internetMode() const { return false; }
  virtual void setInternetMode(bool value) { (void)value; }
  virtual void updateInternetBrowse() {}
};

}  // namespace zyl::player
