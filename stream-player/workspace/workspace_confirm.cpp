// Asking the user to confirm a destructive action: two buttons, and the
// action runs only for the second.
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

void PlayerWorkspace::confirm(const std::string& title, const std::string& message, const std::string& action,
                              std::optional<std::string> window, std::function<void()> completion) {
  if (window && windows->hasSheet(*window)) return;
  if (window && !windows->isOpen(*window)) window.reset();
  std::vector<std::string> buttons{"Batal", action};
  auto chosen = [completion = std::move(completion)](std::size_t button) {
    if (button == 1 && completion) completion();
  };
  if (window) {
    windows->sheetAlert(*window, title, message, std::move(buttons), std::move(chosen));
  } else {
    windows->modalAlert(title, message, std::move(buttons), std::move(chosen));
  }
}

}  // namespace zyl::player
