#pragma once
// The stand-in shell's player role: the player workspace with its own
// listener on port 28001 and its windows, and "Connect to Host…", which
// asks for a host's address and requests a session from the host there.
// The request's progress goes to `status` (the shell shows it and writes
// it to standard output as "ZYL Player: <text>"). The shell's main and
// settings windows stand for the player's own. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/published.hpp"

class QWidget;

namespace zyl::player {
class PlayerWorkspace;
class QtPlayerWindows;
}  // namespace zyl::player

namespace zyl::app {

class PlayerShell {
 public:
  static constexpr std::uint16_t kPlayerPort = 28001;
  using Status = std::function<void(const std::string&)>;

  // `showMain` and `showSettings` bring the shell's windows up; `parent`
  // carries the address question.
  PlayerShell(bool review, QWidget* parent, std::function<void()> showMain, std::function<void()> showSettings,
              Status status);
  ~PlayerShell();
  PlayerShell(const PlayerShell&) = delete;
  PlayerShell& operator=(const PlayerShell&) = delete;

  void start();
  // Once the application quits: no new requests, everything stopped.
  void quit();
  // Asks for an address without blocking, then connectTo() it.
  void askForHost();
  // The computer at `address` (added when unknown) is requested.
  void connectTo(const std::string& address);

  player::PlayerWorkspace& workspace() const { return *workspace_; }

 private:
  void showResult();

  QWidget* parent_;
  Status status_;
  std::shared_ptr<player::QtPlayerWindows> windows_;
  std::shared_ptr<player::PlayerWorkspace> workspace_;
  platform::Published<std::uint64_t>::Subscription changes_;
  std::string requested_;  // the computer of the last connectTo()
  std::optional<std::string> shown_;
};

}  // namespace zyl::app
