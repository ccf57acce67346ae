#pragma once
// The port through which the player workspace reaches its windows and the
// application around them: the table of open windows by key ("manager",
// "settings", "session:" + id, …), opening, focusing and closing them, sheet
// and modal alerts, the switcher menu, the key-down monitor, the
// application's appearance and its fonts. Toolkit-free: this base keeps the
// table, the key window and the monitor and shows nothing; the window layer
// gives the toolkit's side, tests record.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stream-player/model/review_session_state.hpp"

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

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The first-stream question of a local-first window: which host asks,
// the inputs it may offer and start with, and where the answer goes
// (the chosen input mask, or none when declined).
struct LocalFirstQuestion {
  std::string name;
  std::string profile;  // one line
  std::string key;      // the host's key
  int available = 0;
  int preselected = 0;
  std::function<void(std::optional<int>)> decide;
  // The answer's target is no value: it is left out.
  friend bool operator==(const LocalFirstQuestion& a, const LocalFirstQuestion& b) {
    return a.name == b.name && a.profile == b.profile && a.key == b.key && a.available == b.available &&
           a.preselected == b.preselected;
  }
};

// What a window shows; the window layer builds the view for it.
struct WindowContent {
  enum class Kind { manager, settings, session, tool, localFirst };
  Kind kind = Kind::manager;
  std::string computerID;  // session, tool and local-first windows
  std::optional<PlayerTool> tool;
  std::optional<LocalFirstQuestion> question = std::nullopt;  // local-first windows
  friend bool operator==(const WindowContent&, const WindowContent&) = default;
};

// A window to make: titled, closable, minimisable and resizable, centred.
struct WindowRequest {
  std::string key;
  std::string title;
  WindowSize size;     // of the content
  WindowSize minimum;  // of the content
  WindowContent content;
  // Where the frame is saved and restored from; none in review mode.
  std::optional<std::string> autosaveName;
  bool fullScreenAllowed = false;
};

// What the windows tell their owner, by key, on the main queue.
class PlayerWindowDelegate {
 public:
  virtual ~PlayerWindowDelegate() = default;
  // False keeps the window open.
  virtual bool windowShouldClose(const std::string& key) = 0;
  // The window has left the table.
  virtual void windowWillClose(const std::string& key) = 0;
  virtual void windowDidBecomeKey(const std::string& key) = 0;
  virtual void windowDidResignKey(const std::string& key) = 0;
  virtual void windowDidMiniaturize(const std::string& key) = 0;
};

class PlayerWindows {
 public:
  // True when the event was handled and must not go on.
  using KeyMonitor = std::function<bool(const PlayerKeyEvent&)>;
  // The index of the button chosen.
  using AlertCompletion = std::function<void(std::size_t)>;
  struct MenuItem {
    std::string title;
    std::string value;  // what the choice hands back
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
  };

  virtual ~PlayerWindows() = default;

  // Keeps `window` under `key`, replacing one kept there before.
  virtual void registerWindow(const std::string& key, std::shared_ptr<PlayerWindow> window);
  virtual bool isOpen(const std::string& key) const;
  // The open windows' keys, in key order.
  std::vector<std::string> keys() const;

  // Makes a window for `request`, keeps it under its key with `delegate`,
  // makes it key and orders it front. The key must not be open.
  virtual void openWindow(const WindowRequest& request, std::weak_ptr<PlayerWindowDelegate> delegate);
  // Makes an open window key and orders it front.
  virtual void focusWindow(const std::string& key);
  // Closes an open window without asking its delegate, which then hears
  // windowWillClose.
  virtual void closeWindow(const std::string& key);
  // Closes an open window as its close button would: its delegate is
  // asked first (windowShouldClose).
  virtual void performClose(const std::string& key);
  virtual void toggleFullScreen(const std::string&) {}
  // Resizes the content of an open window.
  virtual void setContentSize(const std::string&, WindowSize) {}
  // The content of the window under `key`, laid out and drawn, as PNG
  // bytes; none without such a window or content, or when drawing or
  // encoding fails.
  virtual std::optional<std::string> capturePNG(const std::string&) { return std::nullopt; }
  // The key of the key window, when it is one of the table's.
  virtual std::optional<std::string> keyWindow() const;
  // Whether a sheet is attached to the window under `key`.
  virtual bool hasSheet(const std::string&) const { return false; }

  // Makes the player's font family known before any view is drawn.
  virtual void registerFonts() {}
  virtual void setAppearance(AppearanceChoice) {}
  // A sheet on the window under `key` with `buttons` in order; `completion`
  // runs on the main queue with the button chosen.
  virtual void sheetAlert(const std::string& key, const std::string& message, const std::string& detail,
                          std::vector<std::string> buttons, AlertCompletion completion);
  // The same as a dialog of the application, on no window.
  virtual void modalAlert(const std::string& message, const std::string& detail, std::vector<std::string> buttons,
                          AlertCompletion completion);
  // Pops up a menu in the content of the window under `key`; `chosen` gets
  // the value of the item picked. False when there is no such content.
  virtual bool popUpMenu(const std::string& key, const std::string& title, std::vector<MenuItem> items,
                         std::function<void(const std::string&)> chosen);

  // Installs the application's one key-down monitor and returns its token
  // (never empty); removeKeyMonitor with that token takes it away again.
  virtual std::shared_ptr<void> installKeyMonitor(KeyMonitor handler);
  virtual void removeKeyMonitor(const std::shared_ptr<void>& token);
  // The toolkit's side hands each key-down event here: whether the monitor
  // consumed it (false without one).
  bool keyDown(const PlayerKeyEvent& event) const;

 protected:
  // Takes the key out of the table and tells its delegate, once.
  void forget(const std::string& key);

  std::map<std::string, std::shared_ptr<PlayerWindow>> open_;
  std::map<std::string, std::weak_ptr<PlayerWindowDelegate>> delegates_;
  std::optional<std::string> keyWindow_;
  std::shared_ptr<KeyMonitor> monitor_;
};

}  // namespace zyl::player
