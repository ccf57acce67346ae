#pragma once
// What one computer row shows and does, derived from the workspace, its
// desktop sessions and the shell's internet side on every redraw: whether a
// session is open or a request pending, the status line, the capability
// icons, the main button and the auto-join switch.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stream-player/account/internet_client.hpp"
#include "stream-player/records/player_computer.hpp"
#include "stream-player/window/rules/player_tokens.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

// What the row reads of the shell's internet side; all may be absent.
struct RowInternetSide {
  const InternetClient* client = nullptr;  // the player's internet client
  bool sessionsPresent = false;            // an internet session coordinator exists
  bool sessionsBusy = false;
};

struct Capability {
  std::string icon;
  std::string label;
};
// The list's fixed four: screen and audio, keyboard, mouse, game controller.
const std::vector<Capability>& listCapabilities();

struct CapabilityButton {
  std::string icon;
  int size = 24;
  std::optional<bool> available;
  std::string help;
  std::string accessible;
  bool enabled = true;
};

struct MainButton {
  std::string icon;
  std::string title;  // looked up
  std::string help;
  bool enabled = false;
};

enum class MainPress { cancel, open, request, reviewInternet };

struct ComputerRowPresentation {
  bool active = false;
  bool waiting = false;
  std::string status;  // the derived status; shown looked up
  // Positive while online, muted offline; a failed request's result in the
  // error colour, never the positive one.
  PlayerToken statusTone = PlayerToken::secondary;
  bool selected = false;
  std::string detail;  // platform · address · environment
  std::string identityAccessible;
  MainButton main;
  bool actionsMenuEnabled = true;
  std::string actionsHelp;
  bool editEnabled = true;
  std::vector<CapabilityButton> capabilities;
  PlayerWorkspace::AutoJoin autoJoin{false, true};

  static ComputerRowPresentation of(const PlayerWorkspace& workspace, const PlayerComputer& computer,
                                    const RowInternetSide& internet,
                                    const std::vector<Capability>& capabilities = listCapabilities());
  static bool isActive(const PlayerWorkspace& workspace, const std::string& id);
  static bool isWaiting(const PlayerWorkspace& workspace, const std::string& id);
  static std::string statusOf(const PlayerWorkspace& workspace, const PlayerComputer& computer);
  static PlayerToken statusToneOf(const PlayerWorkspace& workspace, const PlayerComputer& computer);
  static std::optional<bool> capability(const PlayerWorkspace& workspace, const PlayerComputer& computer,
                                        std::size_t index);
  // Selects the computer, then the press's one step; none for an id the
  // workspace cannot act on.
  static MainPress press(PlayerWorkspace& workspace, const PlayerComputer& computer);
};

// "busy", "starting", "streaming" or "reconnecting", in any letter case.
bool busyHostState(std::string_view state);

}  // namespace zyl::player
