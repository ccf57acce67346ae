#pragma once
// The port through which the player workspace reaches its windows: the
// table of open windows by key ("manager", "settings", "session:" + id, …).
// Toolkit-free; the window layer gives the toolkit's side, tests record.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zyl::player {

// One open window, as the workspace holds it.
class PlayerWindow {
 public:
  virtual ~PlayerWindow() = default;
};

class PlayerWindows {
 public:
  virtual ~PlayerWindows() = default;

  // Keeps `window` under `key`, replacing one kept there before.
  virtual void registerWindow(const std::string& key, std::shared_ptr<PlayerWindow> window);
  virtual bool isOpen(const std::string& key) const;
  // The open windows' keys, in key order.
  std::vector<std::string> keys() const;

 protected:
  std::map<std::string, std::shared_ptr<PlayerWindow>> open_;
};

}  // namespace zyl::player
