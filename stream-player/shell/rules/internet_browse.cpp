/*
 * Derives what the shell shows and starts for internet browsing from the mode, the role and the
 * client's last state. The functions keep no state, and the caller passes in the uptime, so one
 * panel is judged at a single moment.
 */
#include "stream-player/shell/rules/internet_browse.hpp"

#include "stream-player/shell/rules/unified_rules.hpp"

namespace zyl::player::InternetBrowse {

Wanted wanted(bool internetMode, std::string_view role) {
  // At most one side is wanted: internet mode in the host role gives {true, false}, and any other
  // mode gives {false, false}.
  return {internetMode && role == kHostRole, internetMode && role == kPlayerRole};
}

bool fresh(const HostClient& client, double uptime) {
  // A check exactly kFreshSeconds old is already stale.
  return client.status == InternetStatus::connected && client.checked && uptime - *client.checked < kFreshSeconds;
}

std::string_view statusKey(const HostClient& client, double uptime) {
  switch (client.status) {
    case InternetStatus::inactive: return "inactive";
    case InternetStatus::connecting: return "connecting";
    // A stale connection is shown as unavailable, in step with ready being false in hostPanel.
    case InternetStatus::connected: return fresh(client, uptime) ? "connected" : "unavailable";
    case InternetStatus::authFailed: return "auth_failed";
    case InternetStatus::unavailable: return "unavailable";
  }
  return "unavailable";
}

std::vector<host::HostDashboardRules::Peer> peers(const std::vector<InternetDevice>& devices) {
  std::vector<host::HostDashboardRules::Peer> listed;
  for (const auto& device : devices) {
    if (device.kind != "player" && device.kind != "both") continue;
    // Capabilities may be absent, so they are tested before being read; such a device is left out.
    if (!device.online || !device.nativeCapabilities || !device.nativeCapabilities->hostInitiatedRequests) continue;
    listed.push_back({device.id, device.label});
  }
  return listed;
}

HostPanel hostPanel(bool internetMode, const HostClient& client, double uptime, const Localize& text) {
  HostPanel panel;
  panel.active = internetMode;
  panel.status = text(statusKey(client, uptime));
  panel.peers = peers(client.devices);
  panel.transport = text("transport");
  panel.enabled = client.enabled;
  panel.busy = client.busy;
  panel.ready = fresh(client, uptime) && client.supported;
  return panel;
}

}  // namespace zyl::player::InternetBrowse
