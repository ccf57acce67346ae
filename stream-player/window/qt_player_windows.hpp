#pragma once
// The player workspace's window port on Qt Widgets: one top-level widget
// per key, a window-modal message box as a sheet, an application-modal one
// as an alert, a QMenu as the switcher, an application event filter as the
// key monitor, and frames kept in the player's defaults outside review.
// What a window shows comes from its kind's content factory; until the
// views that belong there exist, a kind shows a placeholder of the
// window's size.
// Main thread only; the windows go with the port.
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/user_defaults.hpp"
#include "stream-player/workspace/player_windows.hpp"

class QObject;
class QWidget;

namespace zyl::player {

class PlayerTopLevel;
class SessionKeyFilter;

// A window the port keeps; the shell registers its own windows so too.
class QtPlayerWindow : public PlayerWindow {
 public:
  explicit QtPlayerWindow(QWidget* widget) : widget(widget) {}
  const QPointer<QWidget> widget;
};

class QtPlayerWindows : public PlayerWindows {
 public:
  // The view of one window; the window takes it.
  using ContentFactory = std::function<QWidget*(const WindowRequest&)>;
  struct Contents {
    ContentFactory manager;
    ContentFactory settings;
    ContentFactory session;
    ContentFactory tool;
    ContentFactory localFirst;
  };
  // A label with the window's title, the window's size.
  static QWidget* placeholder(const WindowRequest& request);
  static Contents placeholders();
  // The first-stream question of a local-first window (a LocalPlayerDraft
  // answering the request's question); a placeholder without one.
  static QWidget* localFirstDraft(const WindowRequest& request);
  // The views built so far, placeholders for the other kinds.
  static Contents builtContents();

  explicit QtPlayerWindows(platform::UserDefaults defaults, Contents contents = builtContents());
  ~QtPlayerWindows() override;
  QtPlayerWindows(const QtPlayerWindows&) = delete;
  QtPlayerWindows& operator=(const QtPlayerWindows&) = delete;

  // A window destroyed by its owner leaves the table; one that is no
  // QtPlayerWindow (nothing on screen) is not kept.
  void registerWindow(const std::string& key, std::shared_ptr<PlayerWindow> window) override;
  void openWindow(const WindowRequest& request, std::weak_ptr<PlayerWindowDelegate> delegate) override;
  void focusWindow(const std::string& key) override;
  void closeWindow(const std::string& key) override;
  void toggleFullScreen(const std::string& key) override;
  // Through the window's own close, which asks its delegate.
  void performClose(const std::string& key) override;
  // The window's size, its content filling it (qt_window_capture.cpp).
  void setContentSize(const std::string& key, WindowSize size) override;
  // QWidget::grab() of the window's content (a workspace window's view, a
  // main window's central widget) once laid out, encoded as PNG.
  std::optional<std::string> capturePNG(const std::string& key) override;
  // The active window's key; while a sheet of one is active, that one's.
  std::optional<std::string> keyWindow() const override;
  // A visible window-modal dialog on the window.
  bool hasSheet(const std::string& key) const override;
  void registerFonts() override;
  void setAppearance(AppearanceChoice choice) override;
  void sheetAlert(const std::string& key, const std::string& message, const std::string& detail,
                  std::vector<std::string> buttons, AlertCompletion completion) override;
  void modalAlert(const std::string& message, const std::string& detail, std::vector<std::string> buttons,
                  AlertCompletion completion) override;
  // At (20, height - 20) of the window's content.
  bool popUpMenu(const std::string& key, const std::string& title, std::vector<MenuItem> items,
                 std::function<void(const std::string&)> chosen) override;

  // The widget kept under `key`, if any.
  QWidget* widget(const std::string& key) const;

  Contents contents;

 private:
  PlayerTopLevel* topLevel(const std::string& key) const;
  std::optional<std::string> keyOf(const QWidget* window) const;
  std::shared_ptr<PlayerWindowDelegate> delegateOf(const std::string& key) const;
  void closed(const std::string& key);
  void saveFrame(const std::string& key);
  // Drops `key` when `widget` is still what it names.
  void destroyed(const std::string& key, QObject* widget);

  platform::UserDefaults defaults_;
  std::map<std::string, std::string> autosave_;  // key -> autosave name
  std::unique_ptr<QObject> context_;             // the connections' lifetime
  std::unique_ptr<SessionKeyFilter> keyFilter_;
};

}  // namespace zyl::player
