#pragma once
// A window table that also records what the workspace asked of it, in order.
#include <memory>
#include <string>
#include <vector>

#include "stream-player/workspace/player_windows.hpp"

namespace zyl::player {

class RecordingPlayerWindows : public PlayerWindows {
 public:
  void registerWindow(const std::string& key, std::shared_ptr<PlayerWindow> window) override {
    registered.push_back(key);
    PlayerWindows::registerWindow(key, std::move(window));
  }

  std::vector<std::string> registered;  // keys, one per registration
};

}  // namespace zyl::player
