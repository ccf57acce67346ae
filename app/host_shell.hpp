#pragma once
// Until the application shell exists, this is its stand-in: it owns the
// one host role, shows its main view in a window of its own (with a
// read-only status bar that mirrors the host's status line) and its
// settings view in a second window, offers Settings, Diagnostics,
// Language, About and Quit, searches the local network for devices when
// the host window asks, and starts the host. Quitting (the menu,
// closing the main window, SIGINT or SIGTERM) shuts the host down and
// waits at most kShutdownWait, the event loop running, before the loop
// ends. Each status the host shows is also written to standard output
// as "ZYL Host: <status>". It also runs the player role (PlayerShell),
// started after the host and shut down at quit, with the menu entry
// "Connect to Host…". Main thread only.
#include <QObject>

#include <chrono>
#include <memory>

#include "app/device_search.hpp"
#include "app/player_shell.hpp"
#include "platform/unique_fd.hpp"

class QLabel;
class QMainWindow;
class QSocketNotifier;

namespace zyl::host {
class ZYLHostRole;
}

namespace zyl::app {

class HostShell : public QObject {
 public:
  static constexpr std::chrono::seconds kShutdownWait{15};

  explicit HostShell(bool review);
  ~HostShell() override;
  HostShell(const HostShell&) = delete;
  HostShell& operator=(const HostShell&) = delete;

  // Shows the main window and starts the host.
  void open();
  // Once: shuts the host down, then ends the event loop (at the latest
  // after kShutdownWait).
  void quit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildMenus();
  void showStatus(const QString& text);
  void watchQuitSignals();

  std::unique_ptr<host::ZYLHostRole> role_;
  std::unique_ptr<DeviceSearch> search_;
  std::unique_ptr<QMainWindow> main_;
  std::unique_ptr<QMainWindow> settings_;
  std::unique_ptr<PlayerShell> player_;
  QLabel* status_ = nullptr;  // owned by main_'s status bar
  platform::UniqueFd signalRead_, signalWriteEnd_;
  std::unique_ptr<QSocketNotifier> signalNotifier_;
  bool quitting_ = false;
};

}  // namespace zyl::app
