#pragma once
// What the window needs of an application chosen for stream preparation:
// a desktop entry of Type=Application with an Exec key; and the login item
// as the window drives it. Plain functions and values; any thread.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zyl::host {

struct PreparationApplication {
  std::string path;        // the entry's path
  std::string identifier;  // as platform/launcher names the entry
  std::string name;        // its Name, else the file name without extension
  friend bool operator==(const PreparationApplication&, const PreparationApplication&) = default;
};

// Nothing for anything but a readable desktop entry of an application.
std::optional<PreparationApplication> preparationApplication(const std::filesystem::path& path);

// Starting at login. requiresApproval is a state other systems know; the
// autostart entry never reports it.
class LoginItemService {
 public:
  enum class Status { notRegistered, enabled, requiresApproval };
  virtual ~LoginItemService() = default;
  virtual Status status() const = 0;
  // Both throw std::exception with the system's description.
  virtual void registerItem() = 0;
  virtual void unregisterItem() = 0;
};

// This application's autostart entry.
std::shared_ptr<LoginItemService> systemLoginItem();

}  // namespace zyl::host
