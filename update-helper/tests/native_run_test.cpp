#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/unique_fd.hpp"
#include "update-helper/native.hpp"

namespace zyl::updates {
namespace {

TEST(NativeRun, ReportsTheExitStatusOrMinusOne) {
  const struct {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{"/bin/sh", "-c", "exit 0"}, 0},
      {{"/bin/sh", "-c", "exit 7"}, 7},
      {{"/bin/sh", "-c", "exit 255"}, 255},
      {{"/bin/sh", "-c", "kill -KILL $$"}, -1},  // ended by a signal
      {{"/nonexistent/zyl-program"}, -1},
      {{"sh", "-c", "exit 0"}, -1},  // never looked up in a search path
      {{}, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(native::run(c.arguments), c.status) << (c.arguments.empty() ? "(none)" : c.arguments.back());
}

TEST(NativeRun, KeepsTheFirst64KiBAndDrainsTheRest) {
  std::string output;
  EXPECT_EQ(native::run({"/usr/bin/head", "-c", "1048576", "/dev/zero"}, &output), 0);
  EXPECT_EQ(output, std::string(native::kOutputLimit, '\0'));

  // Both streams into one, in the order written; input is /dev/null.
  EXPECT_EQ(native::run({"/bin/sh", "-c", "echo out; echo err >&2; cat"}, &output), 0);
  EXPECT_EQ(output, "out\nerr\n");
}

TEST(NativeRun, GivesTheChildOnlyItsThreeStandardDescriptors) {
  // Left open across exec on purpose: the run must still close it.
  const platform::UniqueFd inherited(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(inherited);
  ASSERT_EQ(::fcntl(inherited.get(), F_GETFD) & FD_CLOEXEC, 0);
  std::string output = "unset";
  EXPECT_EQ(native::run({ZYL_DESCRIPTOR_REPORT}, &output), 0);
  EXPECT_EQ(output, "");
}

TEST(NativeRun, TakesPathsByteForByte) {
  const std::string text = "/tmp/caf\xC3\xA9/\xFF";
  EXPECT_EQ(native::path(text).native(), text);
  EXPECT_EQ(native::utf8(native::path(text)), text);
}

}  // namespace
}  // namespace zyl::updates
