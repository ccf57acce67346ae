#pragma once
// Which role's internet client browses the service's device list, and what
// the host window's internet panel shows of the host client. Toolkit-free:
// the caller hands in the client's state and the uptime to judge it by.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stream-host/window/rules/host_dashboard_rules.hpp"
#include "stream-player/account/internet_status.hpp"
#include "stream-player/records/internet_device.hpp"
#include "stream-player/shell/rules/shell_menus.hpp"

namespace zyl::player::InternetBrowse {

// A healthy check counts this long, in seconds of uptime.
inline constexpr double kFreshSeconds = 45;

struct Wanted {
  bool host = false;
  bool player = false;
  friend bool operator==(const Wanted&, const Wanted&) = default;
};
// In internet mode the client of the role shown browses; otherwise neither.
Wanted wanted(bool internetMode, std::string_view role);

// What the panel reads of the host client.
struct HostClient {
  InternetStatus status = InternetStatus::inactive;
  std::optional<double> checked;
  bool enabled = false;
  bool busy = false;
  bool supported = false;
  std::vector<InternetDevice> devices;
};

struct HostPanel {
  bool active = false;
  std::string status;
  std::vector<host::HostDashboardRules::Peer> peers;
  std::string transport;
  bool enabled = false;
  bool busy = false;
  bool ready = false;
};

// Connected and checked less than 45 s before `uptime`.
bool fresh(const HostClient& client, double uptime);
// The client's status key: "connected" only while fresh, else "unavailable".
std::string_view statusKey(const HostClient& client, double uptime);
// Players (kind "player" or "both") that are online and take streams a host
// starts, in the client's order.
std::vector<host::HostDashboardRules::Peer> peers(const std::vector<InternetDevice>& devices);
// `text` gives an internet key's text in the interface language.
HostPanel hostPanel(bool internetMode, const HostClient& client, double uptime, const Localize& text);

}  // namespace zyl::player::InternetBrowse
