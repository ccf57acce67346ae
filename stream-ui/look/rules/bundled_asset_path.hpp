#pragma once
// Where the image a resource name stands for lies: <resources>/Client/
// <name>.png in the bundle's resources folder, then the build tree's copy.
// The file system is asked on every call (no cache), so a file that appears
// later is found by the next call.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace zyl::ui {

// False for an empty name and for one holding "/", "\\", ".." or a NUL, so
// no name reads outside the folders searched.
bool isBundledAssetName(std::string_view name);

// The first existing regular file among `folders` / <name>.png; nothing
// for a name isBundledAssetName refuses.
std::optional<std::filesystem::path> bundledAssetPath(std::string_view name,
                                                      const std::vector<std::filesystem::path>& folders);

// The folders the client reads its images from: the bundle's
// <resources>/Client, then the build tree's (when built with one).
std::vector<std::filesystem::path> bundledAssetFolders();

}  // namespace zyl::ui
