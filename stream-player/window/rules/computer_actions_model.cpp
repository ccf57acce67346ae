/*
 * Builds the action menu of one computer from the workspace's state and carries out a chosen
 * action through the workspace. The items are a snapshot, and perform() does not look at
 * `enabled`: it only decides anew whether to open a session or request one. Removal takes effect
 * in the completion of a sheet or alert, not in the call itself.
 */
#include "stream-player/window/rules/computer_actions_model.hpp"

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/window/rules/computer_row_presentation.hpp"

namespace zyl::player {
namespace {

std::string lookedUp(std::string_view text) { return host::ZYLHostRoleText::localizedCopy(text); }

// The action here is mere filler, so a reader of the items must test `separator` before using
// `action`.
ComputerActionItem separator() { return {true, ComputerAction::connectOrOpen, "", false}; }

}  // namespace

bool ComputerActionsModel::connectEnabled(const PlayerWorkspace& workspace, const std::string& hostID) {
  const PlayerComputer computer = workspace.computer(hostID);
  // An online computer is refused only while its host is busy. Offline, a manually added one may
  // still be tried, except in review, so an offline computer of another origin gives false.
  if (computer.online) return !busyHostState(computer.hostState);
  if (workspace.isReview) return false;
  return computer.origin == ComputerOrigin::manual;
}

std::vector<ComputerActionItem> ComputerActionsModel::items(const PlayerWorkspace& workspace,
                                                            const std::string& hostID) {
  // One flag drives three entries: pause and stop need a session, removal needs there to be none,
  // so exactly one of stop and remove is enabled.
  const bool exists = ComputerRowPresentation::isActive(workspace, hostID);
  const bool paused = workspace.session(hostID).paused;
  return {
      {false, ComputerAction::connectOrOpen, exists ? "Buka/Lanjutkan sesi" : "Hubungkan",
       connectEnabled(workspace, hostID)},
      {false, ComputerAction::pauseOrResume, paused ? "Lanjutkan" : "Pause", exists},
      separator(),
      {false, ComputerAction::devices, lookedUp("Detail & kemampuan"), true},
      {false, ComputerAction::diagnostics, lookedUp("Diagnostik"), true},
      {false, ComputerAction::permissions, lookedUp("Izin sesi"), true},
      separator(),
      separator(),
      {false, ComputerAction::stop, lookedUp("Stop sesi…"), exists},
      {false, ComputerAction::remove, lookedUp("Hapus dari daftar…"), !exists},
  };
}

void ComputerActionsModel::perform(PlayerWorkspace& workspace, ComputerAction action, const std::string& hostID) {
  switch (action) {
    case ComputerAction::connectOrOpen:
      if (ComputerRowPresentation::isActive(workspace, hostID)) {
        workspace.openSession(hostID);
      } else {
        workspace.showRequest(hostID);
      }
      return;
    case ComputerAction::pauseOrResume: workspace.togglePause(hostID); return;
    case ComputerAction::devices: workspace.showTool(PlayerTool::devices, hostID); return;
    case ComputerAction::diagnostics: workspace.showTool(PlayerTool::diagnostics, hostID); return;
    case ComputerAction::permissions: workspace.showTool(PlayerTool::permissions, hostID); return;
    case ComputerAction::stop: workspace.confirmStop(hostID); return;
    case ComputerAction::remove: confirmRemoval(workspace, hostID); return;
  }
}

std::string ComputerActionsModel::removalMessage(const PlayerWorkspace& workspace, const std::string& hostID) {
  return "Hapus " + workspace.computer(hostID).name + " dari daftar?";
}

void ComputerActionsModel::confirmRemoval(PlayerWorkspace& workspace, const std::string& hostID) {
  const auto windows = workspace.windows;
  const std::string message = removalMessage(workspace, hostID);
  // The answer may come after the workspace is gone, so the callback holds a weak reference and
  // its own copy of the id. The workspace must be owned by a shared_ptr; otherwise the reference
  // is empty and "Hapus" does nothing.
  const std::weak_ptr<PlayerWorkspace> weak = workspace.weak_from_this();
  auto removeOnSecond = [weak, hostID](std::size_t button) {
    const auto alive = weak.lock();
    // The index follows the button list passed below: 0 is "Batal", 1 is "Hapus". Reordering that
    // list means changing this test.
    if (alive && button == 1) alive->removeComputer(hostID);
  };
  if (windows->isOpen("manager")) {
    if (windows->hasSheet("manager")) return;
    windows->sheetAlert("manager", message, kRemovalInformative, {"Batal", "Hapus"}, removeOnSecond);
    return;
  }
  windows->modalAlert(message, kRemovalInformative, {"Batal", "Hapus"}, removeOnSecond);
}

}  // namespace zyl::player
