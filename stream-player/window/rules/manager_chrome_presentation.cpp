/*
 * Turns plain inputs into the texts, counts and colours of the manager's header, footer and
 * network panel, keeping no state between calls. The network panel has two separate branches,
 * internet and local, each filling the same fields from its own inputs; the status colour is
 * derived last from the connected flag both of them set.
 */
#include "stream-player/window/rules/manager_chrome_presentation.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/bundle.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/window/rules/player_assets.hpp"
#include "stream-player/window/rules/computer_list_presentation.hpp"

namespace zyl::player {
namespace {

std::string lookedUp(std::string_view text) { return host::ZYLHostRoleText::localizedCopy(text); }

// The freshness rule of the internet clients: connected and checked less
// than 45 s before `uptime`.
bool fresh(const NetworkPanelInputs& inputs) {
  // A client never checked is not fresh, whatever its status. The limit is strict: checked at 100,
  // it is fresh at uptime 144.9 and stale at 145.
  return inputs.status == InternetStatus::connected && inputs.checked.has_value() &&
         inputs.uptime - *inputs.checked < 45;
}

// In review only the session count decides and the contexts are ignored. Otherwise one context
// that is active and not closing, stopping or terminal is enough.
bool sessionConnected(const NetworkPanelInputs& inputs) {
  if (inputs.review) return inputs.reviewSessions > 0;
  return std::any_of(inputs.contexts.begin(), inputs.contexts.end(), [](const DesktopContextState& context) {
    return context.active && !context.closing && !context.stopping && !context.terminal;
  });
}

}  // namespace

SessionsMenu sessionsMenu(const std::vector<PlayerComputer>& computers,
                          const std::map<std::string, ReviewSession>& sessions, bool hostActive) {
  SessionsMenu menu;
  // Two open sessions while the host shares give "3" before the looked-up word.
  const auto count = static_cast<long long>(sessions.size()) + (hostActive ? 1 : 0);
  char number[32];
  std::snprintf(number, sizeof number, "%lld", count);
  menu.label = std::string(number) + " " + lookedUp("Session");
  for (const PlayerComputer& computer : computers) {
    if (sessions.contains(computer.id)) menu.items.push_back({computer.id, computer.name});
  }
  // Tests the open sessions, not the items or the count: a sharing host alone gives a count of 1
  // together with the placeholder.
  if (sessions.empty()) menu.placeholder = lookedUp("Tidak ada sesi aktif");
  return menu;
}

std::string footerTitle(const std::optional<std::string>& version) {
  return "ZYL Stream \u00B7 " + version.value_or(std::string());
}

NetworkPanelPresentation networkPanel(const NetworkPanelInputs& inputs) {
  NetworkPanelPresentation shown;
  if (inputs.internet) {
    // A device of kind "both" can host too, so kinds host, player and both count as 2.
    const auto hosts = std::count_if(inputs.deviceKinds.begin(), inputs.deviceKinds.end(),
                                     [](const std::string& kind) { return kind == "host" || kind == "both"; });
    shown.connected = fresh(inputs);
    shown.title = "Internet";
    shown.status = internetText(inputs.statusKey);
    shown.detail = internetText(inputs.detailKey);
    shown.first = {"network-pc", std::to_string(hosts), internetText("trusted")};
    shown.second = {"network-lan", internetText("transport"), internetText("via")};
  } else {
    const int count = inputs.onlineComputers;
    shown.connected = count > 0;
    shown.title = "Local Network";
    // Searching wins over the count for the status text only; the connected flag still follows the
    // count, so computers already found keep the ok colour during a search.
    if (inputs.searching) {
      shown.status = lookedUp("Mencari komputer…");
    } else if (count > 0) {
      shown.status = "Network detected";
    } else {
      shown.status = lookedUp("Belum ada komputer terdeteksi");
    }
    shown.detail =
        "Applications and games run on the Host PC. The Client PC only receives the video stream and sends input "
        "via the local network.";
    shown.first = {"network-pc", std::to_string(count), "PCs found"};
    // This card follows the sessions, not the computers found: with two computers online and no
    // session the panel is connected while the card reads "Belum terhubung".
    shown.second = {"network-lan", lookedUp(sessionConnected(inputs) ? "Terhubung" : "Belum terhubung"), "Via LAN"};
  }
  shown.statusColor = shown.connected ? PlayerToken::ok : PlayerToken::secondary;
  return shown;
}

std::optional<std::filesystem::path> networkPictureFile() {
  if (const auto resources = platform::Bundle::resourcesDir()) return *resources / "Manager" / "network-picture.svg";
  if (const auto root = PlayerStyle::repository()) return *root / "assets" / "manager" / "network-picture.svg";
  return std::nullopt;
}

}  // namespace zyl::player
