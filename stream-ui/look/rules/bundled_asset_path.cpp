#include "stream-ui/look/rules/bundled_asset_path.hpp"

#include <string>
#include <system_error>

#include "platform/bundle.hpp"

namespace zyl::ui {

bool isBundledAssetName(std::string_view name) {
  if (name.empty()) return false;
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  return name.find("..") == std::string_view::npos;
}

std::optional<std::filesystem::path> bundledAssetPath(std::string_view name,
                                                      const std::vector<std::filesystem::path>& folders) {
  if (!isBundledAssetName(name)) return std::nullopt;
  const std::string file = std::string(name) + ".png";
  for (const auto& folder : folders) {
    std::error_code error;
    const auto path = folder / file;
    if (std::filesystem::is_regular_file(path, error)) return path;
  }
  return std::nullopt;
}

std::vector<std::filesystem::path> bundledAssetFolders() {
  std::vector<std::filesystem::path> folders;
  if (const auto resources = platform::Bundle::resourcesDir()) folders.push_back(*resources / "Client");
#ifdef ZYL_BUILD_CLIENT_ASSET_FOLDER
  folders.emplace_back(ZYL_BUILD_CLIENT_ASSET_FOLDER);
#endif
  return folders;
}

}  // namespace zyl::ui
