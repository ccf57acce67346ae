#pragma once
// The port through which the player workspace reaches its windows and the
// application around them: the table of open windows by key ("manager",
// "settings", "session:" + id, …), sheet alerts on them, the key-down
// monitor, the application's appearance and its fonts. Toolkit-free: this
// base keeps the table and the monitor and shows nothing; the window layer
// gives the toolkit's side, tests record.
#include <cstddef>
#include <functional>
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

// The application's appearance: the system's, or a fixed one.
enum class AppearanceChoice { system, dark, light };

// One key-down event as the session shortcuts read it.
struct PlayerKeyEvent {
  bool applicationActive = false;
  std::string keyWindow;   // the key window's key; "" when none
  std::string characters;  // the characters without modifiers
  bool shift = false;
  bool control = false;
  bool option = false;
  bool command = false;
};

class PlayerWindows {
 public:
  // True when the event was handled and must not go on.
  using KeyMonitor = std::function<bool(const PlayerKeyEvent&)>;
  // The index of the button chosen.
  using AlertCompletion = std::function<void(std::size_t)>;

  virtual ~PlayerWindows() = default;

  // Keeps `window` under `key`, replacing one kept there before.
  virtual void registerWindow(const std::string& key, std::shared_ptr<PlayerWindow> window);
  virtual bool isOpen(const std::string& key) const;
  // The open windows' keys, in key order.
  std::vector<std::string> keys() const;

  // Makes the player's font family known before any view is drawn.
  virtual void registerFonts() {}
  virtual void setAppearance(AppearanceChoice) {}
  // A sheet on the window under `key` with `buttons` in order; `completion`
  // runs on the main queue with the button chosen.
  virtual void sheetAlert(const std::string& key, const std::string& message, const std::string& detail,
                          std::vector<std::string> buttons, AlertCompletion completion);

  // Installs the application's one key-down monitor and returns its token
  // (never empty); removeKeyMonitor with that token takes it away again.
  virtual std::shared_ptr<void> installKeyMonitor(KeyMonitor handler);
  virtual void removeKeyMonitor(const std::shared_ptr<void>& token);
  // The toolkit's side hands each key-down event here: whether the monitor
  // consumed it (false without one).
  bool keyDown(const PlayerKeyEvent& event) const;

 protected:
  std::map<std::string, std::shared_ptr<PlayerWindow>> open_;
  std::shared_ptr<KeyMonitor> monitor_;
};

}  // namespace zyl::player
