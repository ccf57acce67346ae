/*
 * Runs real shell commands to check how a child's end is reported, how failed starts surface and
 * that no zombie stays behind. End notices arrive through a main queue which the test pumps
 * itself, so waiting means running pending work until a deadline.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/main_queue.hpp"

namespace zyl::platform {
namespace {

using namespace std::chrono_literals;

// The exit status the child's end posted, once the main queue has run it.
std::optional<int> awaitEnd(TestMainQueue& queue, ChildProcess& child) {
  std::optional<int> status;
  bool onMain = false;
  child.onTermination([&](int code) {
    status = code;
    onMain = MainQueue::isCurrent();
  });
  const auto giveUp = std::chrono::steady_clock::now() + 30s;
  while (!status && std::chrono::steady_clock::now() < giveUp) {
    // The callback runs inside runPending on this thread, so the plain locals it writes need no
    // lock; the sleep avoids spinning while nothing is due.
    if (queue.runPending() == 0) std::this_thread::sleep_for(200us);
  }
  EXPECT_TRUE(onMain);
  return status;
}

TEST(ChildProcess, PostsTheExitStatusOrTheEndingSignalToTheMainQueue) {
  TestMainQueue queue;
  struct Case {
    const char* script;
    int status;
  };
  // A child ended by a signal reports 128 plus its number, as shells do: SIGKILL is 9 and gives
  // 137, SIGTERM is 15 and gives 143.
  const std::vector<Case> cases = {{"exit 0", 0}, {"exit 7", 7}, {"kill -KILL $$", 128 + SIGKILL},
                                   {"kill -TERM $$", 128 + SIGTERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto child = ChildProcess::launch("/bin/sh", {"-c", c.script});
    EXPECT_GT(child.pid(), 0);
    EXPECT_EQ(awaitEnd(queue, child), c.status);
  }
}

TEST(ChildProcess, RefusesWhatItCannotStart) {
  const auto errorOf = [](const std::filesystem::path& program) {
    try {
      ChildProcess::launch(program, {});
    } catch (const std::system_error& error) {
      return error.code().value();
    }
    return 0;
  };
  EXPECT_EQ(errorOf("sh"), EINVAL);  // no search of PATH
  EXPECT_EQ(errorOf("/nonexistent/program"), ENOENT);
  // The file exists but is a device, which cannot be executed.
  EXPECT_EQ(errorOf("/dev/null"), EACCES);
}

// Reaped: not even a zombie remains for waitid to find.
bool reaped(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves a finished child unreaped, so the check itself cannot cause the result it looks
  // for. A child still running makes waitid return 0, which counts as not reaped.
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
}

TEST(ChildProcess, ReapsAChildNobodyWaitsFor) {
  const pid_t detached = ChildProcess::launchDetached("/bin/sh", {"-c", "exit 3"});
  pid_t dropped = -1;
  {
    auto child = ChildProcess::launch("/bin/sh", {"-c", "exit 4"});
    // The number is kept because the object is destroyed at the end of this block, without anyone
    // having asked for its end.
    dropped = child.pid();
  }
  const auto giveUp = std::chrono::steady_clock::now() + 30s;
  while (!(reaped(detached) && reaped(dropped))) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "a child was left a zombie";
    std::this_thread::sleep_for(1ms);
  }
}

}  // namespace
}  // namespace zyl::platform
