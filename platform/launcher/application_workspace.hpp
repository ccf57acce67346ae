#pragma once
// Opening applications and finding running ones: the interfaces the host's
// application preparation works against, and the Linux workspace.
//
// An application is a desktop entry (a file ending in ".desktop", any case)
// or an executable regular file. Its identifier is the desktop-file id when
// the entry lies in an applications folder of the XDG data folders, else the
// canonical path of the entry or the executable.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/domain_error.hpp"

namespace zyl::platform {

// A running application. Used by one thread at a time.
class MacRunningApplicationHandle {
 public:
  virtual ~MacRunningApplicationHandle() = default;
  virtual bool isTerminated() = 0;
  // Asks it to quit; false when the request could not be delivered.
  virtual bool terminate() = 0;
  // Ends it at once; false when that could not be delivered.
  virtual bool forceTerminate() = 0;
};

using ApplicationHandle = std::shared_ptr<MacRunningApplicationHandle>;
// A handle (or none) and an error (or none); may be called on any thread.
using OpenCompletion = std::function<void(ApplicationHandle, std::optional<DomainError>)>;

class MacApplicationWorkspace {
 public:
  virtual ~MacApplicationWorkspace() = default;
  virtual void openApplication(const std::filesystem::path& application, OpenCompletion completion) = 0;
  virtual void openURL(const std::string& url, OpenCompletion completion) = 0;
  // The first running application with this identifier, or none.
  virtual ApplicationHandle runningApplication(const std::string& identifier) = 0;
};

// True for a desktop entry or an executable regular file that exists.
bool isApplicationPath(const std::filesystem::path& path);
// The identifier of an application path, or none when it is not one.
std::optional<std::string> applicationIdentifier(const std::filesystem::path& path);

// The workspace of this session's user. Desktop entries open through GIO
// (which reads their Exec line: no shell, no interpolation of ours);
// executables start through posix_spawn with no arguments, in a new
// session, with standard input and output on /dev/null. URLs open with
// the handler registered for their scheme. A running application is a
// process of this user whose GIO_LAUNCHED_DESKTOP_FILE names the entry, or
// whose executable is the file. Handles hold a pidfd, so a signal never
// reaches a process that reused the number. Completions run before the open
// call returns.
class SystemMacApplicationWorkspace final : public MacApplicationWorkspace {
 public:
  void openApplication(const std::filesystem::path& application, OpenCompletion completion) override;
  void openURL(const std::string& url, OpenCompletion completion) override;
  ApplicationHandle runningApplication(const std::string& identifier) override;
};

// The Steam client: a "steam" executable on PATH (or in /usr/games), else a
// ~/.steam/steam or ~/.local/share/Steam folder; none when neither exists.
std::optional<std::filesystem::path> steamClientLocation();
// True when a process of this user is named "steam".
bool steamClientRunning();

}  // namespace zyl::platform
