#pragma once
// Where the update client and the update helper meet on this system, and
// the words the helper is given for it.
#include <filesystem>
#include <string_view>

#include "platform/this_platform.hpp"

namespace zyl::player {

inline constexpr std::string_view kUpdatePlatform = platform::kThisPlatform;
inline constexpr std::string_view kUpdateArchitecture = "amd64";
inline constexpr std::string_view kHelperName = "zyl-update-helper";

struct UpdateLocations {
  std::filesystem::path cache;        // the helper's folder: state.tsv, feed.tsv, package.part …
  std::filesystem::path preferences;  // the automatic-updates file; the schedule lies beside it
  std::filesystem::path helper;       // the helper program; empty when the installation is unknown
  std::filesystem::path bundle;       // the installation that "apply" replaces

  std::filesystem::path schedule() const { return preferences.parent_path() / "update-check-state.tsv"; }

  // This installation: the cache under the home of the password
  // database's user (not $XDG_CACHE_HOME: the helper's root step must find
  // the same folder), the files in the Application Support folder, the
  // helper among the private libraries, the bundle = the prefix above bin/.
  static UpdateLocations ofThisInstallation();
};

}  // namespace zyl::player
