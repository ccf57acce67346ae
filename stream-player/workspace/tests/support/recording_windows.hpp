#pragma once
// A window port that also records what the workspace asked of it, in order.
// An alert stays on its window, as a sheet, until the test answers it.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "stream-player/workspace/player_windows.hpp"

namespace zyl::player {

class RecordingPlayerWindows : public PlayerWindows {
 public:
  struct Alert {
    std::string key;  // "" for a modal alert
    std::string message;
    std::string detail;
    std::vector<std::string> buttons;
    AlertCompletion completion;
  };
  struct Menu {
    std::string key;
    std::string title;
    std::vector<MenuItem> items;
    std::function<void(const std::string&)> chosen;
  };

  void registerWindow(const std::string& key, std::shared_ptr<PlayerWindow> window) override {
    registered.push_back(key);
    PlayerWindows::registerWindow(key, std::move(window));
  }
  void openWindow(const WindowRequest& request, std::weak_ptr<PlayerWindowDelegate> delegate) override {
    opened.push_back(request);
    calls.push_back("open " + request.key);
    PlayerWindows::openWindow(request, std::move(delegate));
  }
  void focusWindow(const std::string& key) override {
    calls.push_back("focus " + key);
    PlayerWindows::focusWindow(key);
  }
  void closeWindow(const std::string& key) override {
    calls.push_back("close " + key);
    sheets.erase(key);
    PlayerWindows::closeWindow(key);
  }
  void performClose(const std::string& key) override {
    calls.push_back("perform close " + key);
    PlayerWindows::performClose(key);
  }
  void toggleFullScreen(const std::string& key) override { calls.push_back("fullscreen " + key); }
  void setContentSize(const std::string& key, WindowSize size) override {
    calls.push_back("size " + key + " " + std::to_string(size.width) + "x" + std::to_string(size.height));
  }
  // The key as the image of an open window not in `blank`.
  std::optional<std::string> capturePNG(const std::string& key) override {
    calls.push_back("capture " + key);
    if (!isOpen(key) || blank.contains(key)) return std::nullopt;
    return "image of " + key;
  }
  bool hasSheet(const std::string& key) const override { return sheets.contains(key); }
  void registerFonts() override { calls.push_back("fonts"); }
  void setAppearance(AppearanceChoice choice) override {
    appearances.push_back(choice);
    calls.push_back("appearance");
  }
  void sheetAlert(const std::string& key, const std::string& message, const std::string& detail,
                  std::vector<std::string> buttons, AlertCompletion completion) override {
    alerts.push_back({key, message, detail, std::move(buttons), std::move(completion)});
    sheets.insert(key);
    calls.push_back("alert");
  }
  void modalAlert(const std::string& message, const std::string& detail, std::vector<std::string> buttons,
                  AlertCompletion completion) override {
    alerts.push_back({"", message, detail, std::move(buttons), std::move(completion)});
    calls.push_back("modal alert");
  }
  bool popUpMenu(const std::string& key, const std::string& title, std::vector<MenuItem> items,
                 std::function<void(const std::string&)> chosen) override {
    menus.push_back({key, title, std::move(items), std::move(chosen)});
    return isOpen(key);
  }
  std::shared_ptr<void> installKeyMonitor(KeyMonitor handler) override {
    calls.push_back("install monitor");
    return PlayerWindows::installKeyMonitor(std::move(handler));
  }
  void removeKeyMonitor(const std::shared_ptr<void>& token) override {
    calls.push_back("remove monitor");
    PlayerWindows::removeKeyMonitor(token);
  }
  bool monitorInstalled() const { return monitor_ != nullptr; }

  // Chooses `button` of the last alert; its sheet goes.
  void answer(std::size_t button) {
    Alert alert = alerts.back();
    sheets.erase(alert.key);
    if (alert.completion) alert.completion(button);
  }

  std::vector<std::string> registered;  // keys, one per registration
  std::vector<std::string> calls;       // every other request, by name
  std::vector<WindowRequest> opened;
  std::vector<AppearanceChoice> appearances;
  std::vector<Alert> alerts;
  std::vector<Menu> menus;
  std::set<std::string> sheets;  // keys with an alert not answered yet
  std::set<std::string> blank;   // windows without content to capture
};

}  // namespace zyl::player
