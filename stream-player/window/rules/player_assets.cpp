/*
 * Builds ordered lists of places where a resource may lie, installed folders before the source
 * tree, after checking that the name stays below the folder it is joined to. The asset lookup
 * tests the places itself and returns the first hit, while the icon lookup hands the untested list
 * to its caller.
 */
#include "stream-player/window/rules/player_assets.hpp"

#include <array>
#include <string>
#include <system_error>

#include "platform/bundle.hpp"

namespace zyl::player::PlayerStyle {
namespace {

constexpr std::array<std::string_view, 1> kIconSourceFolders{kIconSetFolder};

// A name that could leave the folder it is joined to finds nothing.
bool staysInside(const std::filesystem::path& name) {
  // On Windows "C:x" is not absolute but has a root name, and joining it could replace the folder,
  // so both are tested.
  if (name.empty() || name.is_absolute() || name.has_root_name()) return false;
  for (const auto& part : name) {
    if (part == "..") return false;
  }
  return true;
}

bool fileExists(const std::filesystem::path& path) {
  // With the error code, a path that cannot be queried counts as absent instead of throwing.
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

std::optional<std::filesystem::path> repository() {
#ifdef ZYL_SOURCE_ROOT
  return std::filesystem::path(ZYL_SOURCE_ROOT);
#else
  return std::nullopt;
#endif
}

std::optional<std::filesystem::path> asset(std::string_view name, std::string_view source) {
  const std::filesystem::path file(name);
  if (!staysInside(file)) return std::nullopt;
  std::vector<std::filesystem::path> candidates;
  if (const auto resources = platform::Bundle::resourcesDir()) {
    candidates.push_back(*resources / file);
    for (const char* folder : {"Fonts", "Icons", "Manager"}) candidates.push_back(*resources / folder / file);
  }
  // Added last, so an installed copy wins over the source tree's file of the same name.
  if (const auto root = repository()) candidates.push_back(*root / source / file);
  for (auto& candidate : candidates) {
    if (fileExists(candidate)) return std::move(candidate);
  }
  return std::nullopt;
}

std::span<const std::string_view> iconSourceFolders() { return kIconSourceFolders; }

std::vector<std::filesystem::path> managerIconCandidates(std::string_view name) {
  const auto file = std::string(name) + ".svg";
  std::vector<std::filesystem::path> candidates;
  if (!staysInside(file)) return candidates;
  if (const auto resources = platform::Bundle::resourcesDir()) candidates.push_back(*resources / "Manager" / file);
  if (const auto root = repository()) candidates.push_back(*root / kIconSetFolder / file);
  return candidates;
}

}  // namespace zyl::player::PlayerStyle
