#pragma once
// Where the player finds its resources: the installation's resource folder
// (platform::Bundle::resourcesDir()) and its "Fonts/", "Icons/" and
// "Manager/" folders first, then, in development builds, the source tree.
// Nothing is cached: every call looks at the file system again. Any thread.
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zyl::player::PlayerStyle {

// The root of the source tree in development builds; none in a build
// configured without the source-tree fallback.
std::optional<std::filesystem::path> repository();

// The first existing file among the resource folder, its "Fonts/", "Icons/"
// and "Manager/" folders (each joined with `name`) and `repository()` /
// `source` / `name`; none when none exists. `name` must be a relative path
// without ".." (anything else finds nothing).
std::optional<std::filesystem::path> asset(std::string_view name, std::string_view source);

// The source-tree folders of icons, in lookup order. This tree keeps one:
// the pinned icon set, which the build copies from.
std::span<const std::string_view> iconSourceFolders();
inline constexpr std::string_view kIconSetFolder = "assets/host-window/node_modules/lucide-static/icons";

// Where a manager icon is read from, in order: the resource folder's
// "Manager/" and the source tree's icon set, each as "<name>.svg"; only
// the candidates whose base is known.
std::vector<std::filesystem::path> managerIconCandidates(std::string_view name);

}  // namespace zyl::player::PlayerStyle
