/*
 * Checks where the bundle folders are looked up, with and without ZYL_BUNDLE_ROOT. Expected paths
 * are derived from the running test binary, so the tests hold in any build folder.
 */
#include "platform/bundle.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/scoped_environment.hpp"

namespace zyl::platform {
namespace {

TEST(Bundle, FoldersLieUnderTheExecutablesPrefix) {
  const test::ScopedEnvironment root("ZYL_BUNDLE_ROOT", std::nullopt);
  const auto executable = std::filesystem::read_symlink("/proc/self/exe");
  // Two steps up: the first drops the file name and the second its folder, so /a/bin/test gives
  // /a.
  const auto prefix = executable.parent_path().parent_path();
  EXPECT_EQ(Bundle::privateFrameworksDir(), prefix / "lib" / "zyl-stream");
  EXPECT_EQ(Bundle::resourcesDir(), prefix / "share" / "zyl-stream");
}

TEST(Bundle, RootSettingReplacesThePrefix) {
  struct Case {
    std::optional<std::string> root;
    // No value means that neither folder may be found: a relative root is refused and does not
    // fall back to the executable's prefix.
    std::optional<std::filesystem::path> frameworks;
  };
  const auto ownPrefix = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
  const Case cases[] = {
      {"/opt/bundle", std::filesystem::path("/opt/bundle/lib/zyl-stream")},
      {"", ownPrefix / "lib" / "zyl-stream"},  // empty counts as unset
      {"relative/bundle", std::nullopt},
  };
  for (const auto& c : cases) {
    const test::ScopedEnvironment root("ZYL_BUNDLE_ROOT", c.root);
    EXPECT_EQ(Bundle::privateFrameworksDir(), c.frameworks) << c.root.value_or("(unset)");
    EXPECT_EQ(Bundle::resourcesDir().has_value(), c.frameworks.has_value());
  }
}

}  // namespace
}  // namespace zyl::platform
