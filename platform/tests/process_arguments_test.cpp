/*
 * Checks that the argument list comes from the kernel until setProcessArguments replaces it, and
 * that a wrong count or a null list is tolerated. The list belongs to the whole process, so the
 * first test has to run before anything calls setProcessArguments.
 */
#include "platform/process_arguments.hpp"

#include <gtest/gtest.h>

namespace zyl::platform {
namespace {

TEST(ProcessArguments, ReadFromTheKernelUntilMainHandsThemOver) {
  // This test program runs under its own path, with gtest's switches.
  const auto fromKernel = processArguments();
  ASSERT_FALSE(fromKernel.empty());
  EXPECT_NE(fromKernel.front().find("zyl_platform_tests"), std::string::npos);

  const char* const given[] = {"zyl-stream", "--ui-review"};
  setProcessArguments(2, given);
  EXPECT_TRUE(processArgumentsContain("--ui-review"));
  // A switch matches only as a whole and in its exact case.
  EXPECT_FALSE(processArgumentsContain("--ui-review=1"));
  EXPECT_FALSE(processArgumentsContain("--UI-REVIEW"));
}

TEST(ProcessArguments, ShortOrMiscountedListsAreNotReadPastTheirEnd) {
  // The null entry at index 1 ends the list, so a count of 5 still yields one argument.
  const char* const withNull[] = {"zyl-stream", nullptr};
  setProcessArguments(5, withNull);  // the count overstates the list
  EXPECT_EQ(processArguments(), std::vector<std::string>{"zyl-stream"});
  setProcessArguments(-1, withNull);
  EXPECT_TRUE(processArguments().empty());
  setProcessArguments(3, nullptr);
  EXPECT_TRUE(processArguments().empty());
}

}  // namespace
}  // namespace zyl::platform
