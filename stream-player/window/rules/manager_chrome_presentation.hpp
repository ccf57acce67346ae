#pragma once
// What the manager's header, footer and network panel show, from plain
// inputs read at each redraw: the sessions menu's label and items, the
// footer's product line, and the network panel's texts, cards and status
// colour. The uptime is passed in, so the panel needs no timer.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "stream-player/account/internet_status.hpp"
#include "stream-player/model/review_session_state.hpp"
#include "stream-player/records/player_computer.hpp"
#include "stream-player/window/rules/player_tokens.hpp"

namespace zyl::player {

struct SessionsMenuItem {
  std::string id;
  std::string name;
  friend bool operator==(const SessionsMenuItem&, const SessionsMenuItem&) = default;
};

struct SessionsMenu {
  std::string label;                    // "<count> Session" in the interface language
  std::vector<SessionsMenuItem> items;  // open sessions in computer order
  std::optional<std::string> placeholder;  // "Tidak ada sesi aktif" when none is open
};

// The count is the open session windows plus one while the host shares; a
// session whose computer is no longer listed is counted but has no item.
SessionsMenu sessionsMenu(const std::vector<PlayerComputer>& computers,
                          const std::map<std::string, ReviewSession>& sessions, bool hostActive);

// "ZYL Stream · " followed by `version` (nothing after the separator
// without one).
std::string footerTitle(const std::optional<std::string>& version);

// One desktop session context as the panel judges it.
struct DesktopContextState {
  bool active = false;
  bool closing = false;
  bool stopping = false;
  bool terminal = false;
};

struct NetworkPanelInputs {
  bool internet = false;  // a client is given: internet mode
  // Local mode.
  int onlineComputers = 0;
  bool searching = false;
  bool review = false;
  std::size_t reviewSessions = 0;
  std::vector<DesktopContextState> contexts;
  // Internet mode.
  InternetStatus status = InternetStatus::inactive;
  std::optional<double> checked;
  double uptime = 0;
  std::vector<std::string> deviceKinds;
  std::string statusKey;
  std::string detailKey;
};

struct NetworkCard {
  std::string icon;
  std::string value;
  std::string caption;
  friend bool operator==(const NetworkCard&, const NetworkCard&) = default;
};

struct NetworkPanelPresentation {
  std::string title;
  std::string status;
  std::string detail;
  NetworkCard first;
  NetworkCard second;
  bool connected = false;
  PlayerToken statusColor = PlayerToken::secondary;  // ok when connected
};

NetworkPanelPresentation networkPanel(const NetworkPanelInputs& inputs);

// The panel's picture: the resource folder's "Manager/network-picture.svg" when
// there is a resource folder (whether or not that file loads), else the
// source tree's copy in development builds, else none.
std::optional<std::filesystem::path> networkPictureFile();

}  // namespace zyl::player
