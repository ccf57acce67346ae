#pragma once
// Where the running installation keeps its private libraries and its
// resources. The installation prefix is the folder above the executable's
// own folder (<prefix>/bin/zyl-stream); $ZYL_BUNDLE_ROOT, when set and
// absolute, replaces it so tests can lay out a bundle of their own.
// Nothing is cached: every call looks again. Any thread.
#include <filesystem>
#include <optional>

namespace zyl::platform {

struct Bundle {
  // <prefix>/lib/zyl-stream/, or nothing when the prefix is unknown.
  static std::optional<std::filesystem::path> privateFrameworksDir();
  // <prefix>/share/zyl-stream/, or nothing when the prefix is unknown.
  static std::optional<std::filesystem::path> resourcesDir();
};

}  // namespace zyl::platform
