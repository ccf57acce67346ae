#pragma once
// The actions offered for one computer, in menu order with their
// separators: open or request a session, pause or resume it, its three tool
// windows, stop, and removal (whose confirmation the view asks). Rebuilt on
// every change of the workspace.
#include <string>
#include <vector>

#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

enum class ComputerAction { connectOrOpen, pauseOrResume, devices, diagnostics, permissions, stop, remove };

struct ComputerActionItem {
  bool separator = false;
  ComputerAction action = ComputerAction::connectOrOpen;
  std::string title;
  bool enabled = false;
  friend bool operator==(const ComputerActionItem&, const ComputerActionItem&) = default;
};

struct ComputerActionsModel {
  static std::vector<ComputerActionItem> items(const PlayerWorkspace& workspace, const std::string& hostID);
  // Carries out an item; removal asks first.
  static void perform(PlayerWorkspace& workspace, ComputerAction action, const std::string& hostID);
  // "Hapus <name> dari daftar?"
  static std::string removalMessage(const PlayerWorkspace& workspace, const std::string& hostID);
  static bool connectEnabled(const PlayerWorkspace& workspace, const std::string& hostID);
  // Asks before removal: a sheet on the "manager" window (nothing while it
  // shows one), else a modal alert; "Hapus" removes.
  static void confirmRemoval(PlayerWorkspace& workspace, const std::string& hostID);
};

inline constexpr const char* kRemovalInformative = "Menghapus daftar tidak mencabut trust atau izin Host.";

}  // namespace zyl::player
