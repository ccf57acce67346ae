#include "stream-host/engine/worker_process.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>

namespace zyl::host {
namespace {

using namespace std::chrono_literals;

// Collects what the watch thread reports.
struct Observed {
  std::mutex mutex;
  std::condition_variable changed;
  std::string output;
  std::optional<int> status;

  WorkerProcess::Handlers handlers() {
    return {[this](std::string_view bytes) {
              std::lock_guard lock(mutex);
              output.append(bytes);
              changed.notify_all();
            },
            [this](int ended) {
              std::lock_guard lock(mutex);
              status = ended;
              changed.notify_all();
            }};
  }
  std::optional<int> waitForEnd(std::chrono::seconds timeout = 10s) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, timeout, [this] { return status.has_value(); });
    return status;
  }
};

TEST(WorkerProcess, EchoesInputAndReportsTheExitStatusAfterTheLastOutput) {
  Observed observed;
  auto process = WorkerProcess::launch("/bin/sh", {"-c", "cat; exit 3"}, observed.handlers());
  ASSERT_TRUE(process->write("hello\n", 1s));
  process->closeInput();
  EXPECT_EQ(observed.waitForEnd(), 3);
  EXPECT_EQ(observed.output, "hello\n");
  EXPECT_FALSE(process->running());
}

TEST(WorkerProcess, ASignalledChildReports128PlusTheSignal) {
  Observed observed;
  auto process = WorkerProcess::launch("/bin/sh", {"-c", "exec sleep 30"}, observed.handlers());
  EXPECT_TRUE(process->running());
  EXPECT_TRUE(process->terminate());
  EXPECT_EQ(observed.waitForEnd(), 128 + SIGTERM);
  EXPECT_FALSE(process->terminate());
}

TEST(WorkerProcess, WritingToAGoneChildFailsWithoutEndingUs) {
  Observed observed;
  auto process = WorkerProcess::launch("/bin/sh", {"-c", "exit 0"}, observed.handlers());
  ASSERT_EQ(observed.waitForEnd(), 0);
  EXPECT_FALSE(process->write("state\n", 1s));
}

TEST(WorkerProcess, AWriteToAChildThatStopsReadingGivesUpAtItsTimeout) {
  Observed observed;
  auto process = WorkerProcess::launch("/bin/sh", {"-c", "exec sleep 30"}, observed.handlers());
  const std::string block(1024 * 1024, 'x');  // more than a pipe holds
  EXPECT_FALSE(process->write(block, 200ms));
  process->terminate();
}

TEST(WorkerProcess, TheChildKeepsOnlyTheStandardDescriptors) {
  platform::UniqueFd leaked(::open("/dev/null", O_RDONLY));  // no close-on-exec
  ASSERT_TRUE(leaked);
  Observed observed;
  auto process = WorkerProcess::launch("/bin/sh", {"-c", "ls /proc/$$/fd"}, observed.handlers());
  ASSERT_EQ(observed.waitForEnd(), 0);
  EXPECT_EQ(observed.output, "0\n1\n2\n");
}

TEST(WorkerProcess, AnExecutableThatCannotStartThrows) {
  Observed observed;
  EXPECT_THROW(WorkerProcess::launch("/nonexistent/worker", {}, observed.handlers()), std::system_error);
}

TEST(WorkerProcess, DestructionEndsAChildThatIgnoresItsClosedInput) {
  Observed observed;
  {
    auto process = WorkerProcess::launch("/bin/sh", {"-c", "trap '' TERM; exec sleep 30"}, observed.handlers());
  }
  EXPECT_EQ(observed.waitForEnd(0s), 128 + SIGKILL);
}

}  // namespace
}  // namespace zyl::host
