#pragma once
// The Steam side of application preparation: where the client is, its
// status line, the URL of a launch mode and the modes the host offers.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyl::host {

struct MacApplicationLaunch {
  // The installed Steam client (platform/launcher), or none.
  static std::optional<std::filesystem::path> steamApplicationURL();
  static bool steamAvailable();
  // "Not installed", "Ready · running" or "Ready · not running" in the
  // interface language.
  static std::string steamStatus();
  // "steam://open/bigpicture" for "steam_big_picture"; for
  // "steam_game:<id>", "steam://rungameid/<id>" when the id is 1 to 10 ASCII
  // digits without a leading zero and at most 4294967295; else none.
  static std::optional<std::string> steamURL(std::string_view launchMode);
  // "desktop", then with Steam "steam_big_picture" and "steam_game".
  static std::vector<std::string> advertisedModes(bool steamAvailable);
};

}  // namespace zyl::host
