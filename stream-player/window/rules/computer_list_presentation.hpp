#pragma once
// What the computer list shows, read anew on every redraw: the listed
// computers (the internet account's hosts in internet mode, else the
// workspace's), the toolbar and the empty-state texts. The age of the
// internet list is judged against the uptime given, so no timer is needed.
#include <optional>
#include <string>
#include <vector>

#include "stream-player/account/internet_client.hpp"
#include "stream-player/records/internet_device.hpp"
#include "stream-player/records/player_computer.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

struct ComputerListPresentation {
  std::vector<PlayerComputer> computers;
  std::string title;
  bool refreshEnabled = false;
  bool addEnabled = false;
  bool showsConnectCode = false;
  bool connectCodeEnabled = false;
  bool internetListed = false;  // the rows are the internet account's hosts
  std::string emptyTitle;       // both empty unless `computers` is
  std::string emptyDetail;

  // `internet` may be null; `uptime` in seconds (platform::uptimeSeconds()).
  static ComputerListPresentation of(const PlayerWorkspace& workspace, const InternetClient* internet,
                                     bool internetMode, double uptime);
  // An internet account's device as a row of the list.
  static PlayerComputer internetComputer(const InternetDevice& device, bool current);
  // A host (exactly "host" or "both") that this player's account snapshot
  // holds a live pairing with: a revoked pairing, or the installation's own
  // host, offers nothing to connect to.
  static bool listsDevice(const InternetDevice& device, const platform::Json& snapshot);
};

// The internet texts in the interface language.
std::string internetText(std::string_view key);

}  // namespace zyl::player
