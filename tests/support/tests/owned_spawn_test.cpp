#include "tests/support/owned_spawn.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/network_namespace.hpp"

namespace zyl::test {
namespace {

using namespace std::chrono_literals;

// What descriptor `fd` of process `pid` is ("pipe:[1234]", a path, …); with
// fd -1, the calling thread's network namespace ("net:[4026…]").
std::string descriptor(pid_t pid, int fd) {
  std::error_code error;
  const std::filesystem::path link = fd < 0 ? std::filesystem::path("/proc/thread-self/ns/net")
                                            : std::filesystem::path("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd));
  const auto target = std::filesystem::read_symlink(link, error);
  return error ? "" : target.string();
}

bool endsWithin(const platform::UniqueFd& pidfd, std::chrono::milliseconds limit) {
  pollfd ended{pidfd.get(), POLLIN, 0};
  return ::poll(&ended, 1, static_cast<int>(limit.count())) == 1;
}

TEST(OwnedSpawn, AChildDiesWithItsTestAndHoldsNoneOfItsOutput) {
  ChildProcess parent(ZYL_SPAWNING_PARENT, {});
  const auto line = parent.readLine(30s);
  ASSERT_TRUE(line && line->rfind("child ", 0) == 0) << line.value_or("(nothing)");
  const pid_t grandchild = std::stoi(line->substr(6));
  platform::UniqueFd watched(static_cast<int>(::syscall(SYS_pidfd_open, grandchild, 0)));
  ASSERT_TRUE(watched) << "the grandchild is not running";

  // Its output and error are pipes of the test process, not the test's own.
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    const auto own = descriptor(grandchild, fd);
    EXPECT_NE(own, "") << fd;
    EXPECT_NE(own, descriptor(parent.pid(), STDOUT_FILENO)) << fd;
    EXPECT_NE(own, descriptor(parent.pid(), STDERR_FILENO)) << fd;
  }

  // The test process is killed, as CTest kills one past its limit.
  ::kill(parent.pid(), SIGKILL);
  ASSERT_TRUE(parent.wait(30s));
  const bool ended = endsWithin(watched, 30s);
  if (!ended) ::kill(grandchild, SIGKILL);
  EXPECT_TRUE(ended) << "the child outlived the test process";
}

TEST(OwnedSpawn, AChildStartedFromAThreadOutlivesThatThread) {
  std::optional<ChildProcess> echo;
  std::thread([&] { echo.emplace("/bin/cat", std::vector<std::string>{}, std::map<std::string, std::string>{}, true); })
      .join();
  ASSERT_TRUE(echo->write("still here\n"));
  EXPECT_EQ(echo->readLine(30s), "still here");
  echo->closeInput();
  EXPECT_EQ(echo->wait(30s), 0);
}

// Namespaces are per thread: the child is made where the asking thread is.
TEST(OwnedSpawnInNetns, AChildStartsInTheNetworkNamespaceItsThreadEntered) {
  if (!NetworkNamespace::available()) GTEST_SKIP() << "no network namespaces here";
  const NetworkNamespace elsewhere;
  std::string entered;
  std::pair<int, std::string> seen;
  {
    const EnteredNetworkNamespace there(elsewhere);
    entered = descriptor(::getpid(), -1);
    seen = runToEnd("/bin/readlink", {"/proc/self/ns/net"});
  }
  ASSERT_EQ(seen.first, 0);
  EXPECT_EQ(seen.second, entered + "\n");
  EXPECT_NE(seen.second, std::filesystem::read_symlink("/proc/thread-self/ns/net").string() + "\n")
      << "the child is in the namespace the thread left";
}

// A death test runs in a forked copy of the test, which has none of its threads.
// The copy leaves with _exit: the leak check at exit cannot always stop the
// supervising thread it started there and then reads that thread's memory as lost.
TEST(OwnedSpawnDeathTest, AForkedCopyOfTheTestStartsChildrenToo) {
  ASSERT_EQ(runToEnd("/bin/true", {}).first, 0);  // the supervising thread runs here
  EXPECT_EXIT(::_exit(runToEnd("/bin/true", {}).first), ::testing::ExitedWithCode(0), "");
}

TEST(OwnedSpawn, AProgramThatCannotStartIsAnErrorNamingIt) {
  try {
    ChildProcess missing("/nonexistent/program", {});
    FAIL() << "started " << missing.pid();
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/program"), std::string::npos) << error.what();
  }
}

// Set before any test runs (process_setup.cpp), for every test process.
TEST(TestProcess, HasARuntimeFolderOfItsOwnAndNoSessionBusToStart) {
  EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "disabled:");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(runtime, nullptr);
  struct stat status {};
  ASSERT_EQ(::stat(runtime, &status), 0) << runtime;
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0700U);
  EXPECT_EQ(status.st_uid, ::getuid());
  EXPECT_NE(std::string(runtime), "/tmp/runtime-" + std::string(std::getenv("USER") ? std::getenv("USER") : "root"));
}

}  // namespace
}  // namespace zyl::test
