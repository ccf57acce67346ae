#pragma once
// The icons the player's and the manager pages' views ask for: each name
// maps to one SVG file of the pinned icon set, which the build copies to
// share/zyl-stream/<folder>/<name>.svg ("Icons" for the line icons the
// views name by the set's own names, "Manager" for the manager pages').
#include <span>
#include <string_view>

namespace zyl::player {

struct PlayerIconFile {
  std::string_view folder;  // "Icons" or "Manager"
  std::string_view name;    // what the views ask for
  std::string_view icon;    // the icon set's file, without ".svg"
};

// Every copied icon, each (folder, name) once.
std::span<const PlayerIconFile> playerIconFiles();

}  // namespace zyl::player
