// Task groups and the wait for their threads at the process's exit.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "platform/task_group.hpp"

namespace zyl::platform {
namespace {

using namespace std::chrono_literals;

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

  std::promise<void> waited;
  std::thread waiter([&] {
    awaitTaskThreads(60s);
    waited.set_value();
  });
  auto waitedFor = waited.get_future();
  EXPECT_EQ(waitedFor.wait_for(100ms), std::future_status::timeout) << "the task is still running";
  finish.set_value();
  EXPECT_EQ(waitedFor.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(done);
  waiter.join();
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
