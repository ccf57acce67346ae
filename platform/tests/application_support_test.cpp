/*
 * Checks that the support directory follows XDG_DATA_HOME when that is absolute and otherwise
 * falls back to a folder below HOME.
 */
#include "platform/application_support.hpp"

#include <gtest/gtest.h>

#include "tests/support/scoped_environment.hpp"

namespace zyl::platform {
namespace {

TEST(ApplicationSupport, FollowsTheDataHomeOnlyWhenAbsolute) {
  // Fixed for the whole test, so the expected fallback path doesn't depend on the account that
  // runs it.
  const test::ScopedEnvironment home("HOME", "/home/tester");
  {
    const test::ScopedEnvironment data("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(applicationSupportDirectory(), "/srv/data");
  }
  {
    // A relative data home would move with the working directory.
    const test::ScopedEnvironment data("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(applicationSupportDirectory(), "/home/tester/.local/share");
  }
  const test::ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(applicationSupportDirectory(), "/home/tester/.local/share");
}

}  // namespace
}  // namespace zyl::platform
