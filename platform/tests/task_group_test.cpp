// Task groups and the wait for their threads at the process's exit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "platform/task_group.hpp"

namespace zyl::platform {
namespace {

using namespace std::chrono_literals;

// The exit's wait for task threads, run beside the test: still waiting while
// a task's thread has work left, done once `letGo` let it end.
void expectTheExitToWaitFor(const std::function<void()>& letGo, const char* what) {
  std::promise<void> waited;
  std::thread waiter([&] {
    awaitTaskThreads(60s);
    waited.set_value();
  });
  auto waitedFor = waited.get_future();
  EXPECT_EQ(waitedFor.wait_for(100ms), std::future_status::timeout) << what;
  letGo();
  EXPECT_EQ(waitedFor.wait_for(30s), std::future_status::ready);
  waiter.join();
}

// A task that closes its own group is detached; the exit's wait still sees
// it until its last step is done.
TEST(TaskGroup, ADetachedTaskIsAwaitedUntilItsLastStep) {
  auto group = std::make_shared<TaskGroup>();
  std::promise<void> closed;
  std::promise<void> finish;
  std::shared_future<void> finishing = finish.get_future().share();
  std::promise<void> released;
  std::shared_future<void> testReleased = released.get_future().share();
  std::atomic<bool> done{false};
  ASSERT_TRUE(group->spawn([&closed, finishing, testReleased, &done, held = group]() mutable {
    testReleased.wait();  // else the test could be the last owner, and join this thread
    held.reset();  // the group's last owner: it closes here and detaches this thread
    closed.set_value();
    finishing.wait();
    done = true;
  }));
  group.reset();
  released.set_value();
  closed.get_future().wait();

  expectTheExitToWaitFor([&] { finish.set_value(); }, "the task is still running");
  EXPECT_TRUE(done);
}

// The exit also waits while the task's thread lets go of what the task held
// (the last reference to a session, say).
TEST(TaskGroup, TheWaitCoversWhatTheTaskHeld) {
  struct Held {
    Held(std::shared_future<void> release, std::atomic<bool>& gone) : release(std::move(release)), gone(gone) {}
    ~Held() {
      release.wait();
      gone = true;
    }
    std::shared_future<void> release;
    std::atomic<bool>& gone;
  };
  TaskGroup group;
  std::promise<void> release;
  std::atomic<bool> gone{false};
  std::promise<void> ran;
  // The task returns only once the test has let go of its own reference:
  // else the test could hold the last one and wait in ~Held itself.
  std::promise<void> dropped;
  std::shared_future<void> testDropped = dropped.get_future().share();
  {
    auto held = std::make_shared<Held>(release.get_future().share(), gone);
    ASSERT_TRUE(group.spawn([held, &ran, testDropped] {
      testDropped.wait();
      ran.set_value();
    }));
  }
  dropped.set_value();
  ran.get_future().wait();

  expectTheExitToWaitFor([&] { release.set_value(); }, "the task's capture is still going");
  EXPECT_TRUE(gone);
}

// The exit may come from a task thread itself: it does not wait for itself.
TEST(TaskGroup, TheWaitLeavesOutTheThreadThatWaits) {
  TaskGroup group;
  std::promise<void> waited;
  ASSERT_TRUE(group.spawn([&waited] {
    awaitTaskThreads(60s);
    waited.set_value();
  }));
  EXPECT_EQ(waited.get_future().wait_for(30s), std::future_status::ready);
}

}  // namespace
}  // namespace zyl::platform
