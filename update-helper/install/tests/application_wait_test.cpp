// The wait for the application's end, in this process, against children of
// the test; probes are counted through the wait's own hook.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "update-helper/failure.hpp"
#include "update-helper/install/application_wait.hpp"
#include "tests/support/owned_spawn.hpp"
#include "update-helper/tests/support/failure_word.hpp"

namespace zyl::updates {
namespace {

// A child that runs until it is ended; reaped when the object goes.
class Child {
 public:
  Child() {
    pid_ = zyl::test::forkOwned();
    if (pid_ == 0) {
      for (;;) ::pause();
    }
  }
  ~Child() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  // Ends it and waits until it is a zombie, without reaping it.
  void endUnreaped() const {
    ::kill(pid_, SIGKILL);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }

 private:
  pid_t pid_ = -1;
};

TEST(ApplicationWait, AnImpossibleProcessIdFailsWithoutAProbe) {
  for (const std::uint64_t pid : {std::uint64_t{0}, std::uint64_t{4294967296}, std::uint64_t{2147483648}}) {
    SCOPED_TRACE(pid);
    int probes = 0;
    EXPECT_EQ(test::failureOf([&] { waitForApplication(pid, 1200, [&] { ++probes; }); }), "application_running");
    EXPECT_EQ(probes, 0);
  }
}

TEST(ApplicationWait, AnUnreapedZombieHasEnded) {
  const Child child;
  child.endUnreaped();
  int probes = 0;
  waitForApplication(static_cast<std::uint64_t>(child.pid()), 1200, [&] { ++probes; });
  EXPECT_EQ(probes, 0);
}

TEST(ApplicationWait, AProcessThatEndsIsNoticedAtTheNextProbe) {
  const Child child;
  int probes = 0;
  // Ended after the fifth probe, 0.5 s into the wait: the sixth sees it gone.
  waitForApplication(static_cast<std::uint64_t>(child.pid()), 1200, [&] {
    if (++probes == 5) child.endUnreaped();
  });
  EXPECT_EQ(probes, 5);
}

TEST(ApplicationWait, AProcessThatNeverEndsFailsAfterTheLastProbe) {
  const Child child;
  int probes = 0;
  EXPECT_EQ(test::failureOf([&] { waitForApplication(static_cast<std::uint64_t>(child.pid()), 3, [&] { ++probes; }); }),
            "application_running");
  EXPECT_EQ(probes, 3);
}

TEST(ApplicationWait, WithoutAPidfdTheNullSignalAndTheProcessStateTell) {
  const Child running;
  EXPECT_FALSE(goneWithoutPidfd(running.pid()));
  const Child zombie;
  zombie.endUnreaped();
  EXPECT_TRUE(goneWithoutPidfd(zombie.pid()));
  pid_t reaped = -1;
  {
    const Child child;
    reaped = child.pid();
  }
  EXPECT_TRUE(goneWithoutPidfd(reaped));
  // init runs, whether or not the null signal may reach it.
  EXPECT_FALSE(goneWithoutPidfd(1));
}

}  // namespace
}  // namespace zyl::updates
