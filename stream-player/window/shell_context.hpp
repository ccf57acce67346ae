#pragma once
// What the player's views read of the application shell, without including
// it (the shell sits above them): the player's internet client, the
// internet session coordinator's answers, and the main window. Each may be
// absent; the stand-alone manager window passes an empty context, tests a
// fake. Main thread.
#include <memory>
#include <string>

#include "platform/published.hpp"
#include "stream-player/account/internet_client.hpp"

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
};

}  // namespace zyl::player
