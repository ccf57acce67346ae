/*
 * Derives all that the computer list shows from the workspace, the optional internet client and
 * the given uptime. Two conditions run through of(): the mode picks the title and texts, while
 * `current`, a client with a fresh list, decides whether online states count and internet actions
 * are enabled. Nothing is cached, so a change shows only after of() is called again.
 */
#include "stream-player/window/rules/computer_list_presentation.hpp"

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/records/internet_copy.hpp"
#include "stream-player/window/rules/live_pairing.hpp"

namespace zyl::player {
namespace {

std::string lookedUp(std::string_view text) { return host::ZYLHostRoleText::localizedCopy(text); }

}  // namespace

std::string internetText(std::string_view key) {
  return InternetCopy::text(key, !host::ZYLHostRoleText::usesIndonesian());
}

bool ComputerListPresentation::listsDevice(const InternetDevice& device, const platform::Json& snapshot) {
  return (device.kind == "host" || device.kind == "both") &&
         livePairing(snapshot, StreamingRequestDirection::player, device.id).has_value();
}

PlayerComputer ComputerListPresentation::internetComputer(const InternetDevice& device, bool current) {
  PlayerComputer computer;
  // The row's id is not the bare device id: device "ab1" becomes "internet:ab1", and workspace
  // lookups by row id use that longer form.
  computer.id = "internet:" + device.id;
  computer.name = device.label;
  computer.address = "Internet";
  computer.platform = device.platform;
  computer.online = current && device.online;
  computer.origin = ComputerOrigin::internet;
  computer.controlPort = 48301;
  computer.enginePort = 48300;
  // A stale list claims nothing: the row is not online and its state is "unknown", which
  // statusOf() words differently from "offline".
  computer.hostState = current ? (device.online ? "online" : "offline") : "unknown";
  return computer;
}

ComputerListPresentation ComputerListPresentation::of(const PlayerWorkspace& workspace, const InternetClient* internet,
                                                      bool internetMode, double uptime) {
  ComputerListPresentation shown;
  const bool current = internet != nullptr && internet->fresh(uptime);
  // Internet mode without a client falls through to the workspace's computers and leaves
  // `internetListed` false, so that flag, not the mode, tells where the rows came from.
  if (internetMode && internet != nullptr) {
    shown.internetListed = true;
    for (const InternetDevice& device : *internet->devices.current()) {
      if (listsDevice(device, internet->snapshot)) shown.computers.push_back(internetComputer(device, current));
    }
  } else {
    shown.computers = *workspace.computers.current();
  }
  shown.title = internetMode ? internetText("trusted") : "Available PC";
  shown.refreshEnabled = !*workspace.searching.current();
  // Outside internet mode adding is always possible; in it a fresh list is needed, as for the
  // connect code.
  shown.addEnabled = !internetMode || current;
  shown.showsConnectCode = internetMode;
  shown.connectCodeEnabled = current;
  if (shown.computers.empty()) {
    shown.emptyTitle = internetMode ? internetText("empty") : lookedUp("Belum ada komputer");
    shown.emptyDetail = internetMode ? internetText("empty_detail")
                                     : lookedUp("Cari komputer di jaringan lokal atau tambahkan alamat Host.");
  }
  return shown;
}

}  // namespace zyl::player
