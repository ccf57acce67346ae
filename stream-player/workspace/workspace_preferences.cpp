// The player's appearance: the shell's own setting when it hosts the
// player, else the draft's choice through the window port.
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

void PlayerWorkspace::applyAppearance() {
  if (appearanceChanged) {
    appearanceChanged();
    return;
  }
  const std::string& choice = draft_.current()->appearance;
  windows->setAppearance(choice == "dark"    ? AppearanceChoice::dark
                         : choice == "light" ? AppearanceChoice::light
                                             : AppearanceChoice::system);
}

}  // namespace zyl::player
