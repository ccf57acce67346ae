#pragma once
// A window port that also records what the workspace asked of it, in order.
#include <memory>
#include <string>
#include <vector>

#include "stream-player/workspace/player_windows.hpp"

namespace zyl::player {

class RecordingPlayerWindows : public PlayerWindows {
 public:
  struct Alert {
    std::string key;
    std::string message;
    std::string detail;
    std::vector<std::string> buttons;
    AlertCompletion completion;
  };

  void registerWindow(const std::string& key, std::shared_ptr<PlayerWindow> window) override {
    registered.push_back(key);
    PlayerWindows::registerWindow(key, std::move(window));
  }
  void registerFonts() override { calls.push_back("fonts"); }
  void setAppearance(AppearanceChoice choice) override {
    appearances.push_back(choice);
    calls.push_back("appearance");
  }
  void sheetAlert(const std::string& key, const std::string& message, const std::string& detail,
                  std::vector<std::string> buttons, AlertCompletion completion) override {
    alerts.push_back({key, message, detail, std::move(buttons), std::move(completion)});
    calls.push_back("alert");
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

  std::vector<std::string> registered;  // keys, one per registration
  std::vector<std::string> calls;       // every other request, by name
  std::vector<AppearanceChoice> appearances;
  std::vector<Alert> alerts;
};

}  // namespace zyl::player
