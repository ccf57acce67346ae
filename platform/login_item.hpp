#pragma once
// Starting the application when the user logs in: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<application id>.desktop, whose Exec starts
// this executable with --login-item. The entry is the whole state: nothing
// is cached, and any thread may ask.
#include <filesystem>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

namespace zyl::platform {

class LoginItemError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LoginItem {
 public:
  enum class Status { notRegistered, enabled };

  LoginItem(std::string applicationID, std::filesystem::path executable, std::filesystem::path autostartFolder);
  // This application: id "zyl-stream", /proc/self/exe, and the autostart
  // folder under $XDG_CONFIG_HOME (~/.config without it).
  static LoginItem mainApplication();

  // enabled when the entry reads back, is not Hidden=true and its Exec
  // starts this executable; an unreadable or malformed entry is not.
  Status status() const;
  // Writes the entry under a temporary name and renames it into place, so a
  // reader never sees half of it. Throws LoginItemError with the system's
  // description.
  void registerItem() const;
  // Removes the entry; no entry is no failure.
  void unregisterItem() const;

  const std::filesystem::path& entryPath() const { return entry_; }

 private:
  std::string applicationID_;
  std::filesystem::path executable_;
  std::filesystem::path folder_;
  std::filesystem::path entry_;
};

// One Exec argument quoted as the Desktop Entry rules ask (before the
// string escaping of the value): plain when it holds no reserved
// character, else in double quotes with ", `, $ and \ escaped.
std::string desktopExecArgument(const std::string& argument);
// The Exec value's arguments, string escapes and quoting undone; nothing
// when the value is malformed (an open quote, a bad escape).
std::optional<std::vector<std::string>> desktopExecArguments(const std::string& value);

}  // namespace zyl::platform
