/*
 * Derives both folders from one prefix, found through the environment or the executable's own
 * path. The folders are not checked for existence.
 */
#include "platform/bundle.hpp"

#include <cstdlib>
#include <system_error>

namespace zyl::platform {
namespace {

std::optional<std::filesystem::path> prefix() {
  // An empty variable counts as unset.
  if (const char* root = std::getenv("ZYL_BUNDLE_ROOT"); root != nullptr && root[0] != '\0') {
    // A relative root would depend on the working folder: no bundle then.
    if (root[0] != '/') return std::nullopt;
    return std::filesystem::path(root);
  }
  // With an error code, a failed lookup returns nothing instead of throwing.
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !executable.is_absolute()) return std::nullopt;
  // For example, /usr/bin/zyl-stream gives /usr.
  return executable.parent_path().parent_path();
}

}  // namespace

std::optional<std::filesystem::path> Bundle::privateFrameworksDir() {
  auto root = prefix();
  if (!root) return std::nullopt;
  return *root / "lib" / "zyl-stream";
}

std::optional<std::filesystem::path> Bundle::resourcesDir() {
  auto root = prefix();
  if (!root) return std::nullopt;
  return *root / "share" / "zyl-stream";
}

}  // namespace zyl::platform
