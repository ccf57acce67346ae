#include "platform/global_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

namespace zyl::platform {
namespace {

using namespace std::chrono_literals;

// Tasks that wait on each other: a fixed small pool would never finish.
TEST(GlobalQueue, ChainedTasksThatBlockOnEachOtherAllFinish) {
  constexpr int kChain = 40;
  std::vector<std::promise<void>> done(kChain);
  std::vector<std::shared_future<void>> ready;
  for (auto& promise : done) ready.push_back(promise.get_future().share());
  // Task i waits for task i + 1; the last one finishes at once.
  for (int index = 0; index < kChain; ++index) {
    GlobalQueue::async(GlobalQueue::Priority::utility, [&, index] {
      if (index + 1 < kChain) ready[index + 1].wait();
      done[index].set_value();
    });
  }
  EXPECT_EQ(ready.front().wait_for(20s), std::future_status::ready);
}

TEST(GlobalQueue, BeyondTheThreadLimitTasksWaitAndRunOnceAThreadIsFree) {
  std::mutex mutex;
  std::condition_variable released;
  bool open = false;
  std::atomic<int> blocked = 0;
  const int holders = static_cast<int>(GlobalQueue::kThreadLimit);
  for (int index = 0; index < holders; ++index) {
    GlobalQueue::async(GlobalQueue::Priority::background, [&] {
      ++blocked;
      std::unique_lock lock(mutex);
      released.wait(lock, [&] { return open; });
    });
  }
  std::vector<int> order;
  std::promise<void> last;
  for (int index = 0; index < 3; ++index) {
    GlobalQueue::async(GlobalQueue::Priority::userInitiated, [&, index] {
      {
        std::lock_guard lock(mutex);
        order.push_back(index);
      }
      if (index == 2) last.set_value();
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (blocked < holders && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_LE(GlobalQueue::liveThreads(), GlobalQueue::kThreadLimit);
  {
    std::lock_guard lock(mutex);
    open = true;
  }
  released.notify_all();
  ASSERT_EQ(last.get_future().wait_for(20s), std::future_status::ready);
  std::lock_guard lock(mutex);
  EXPECT_EQ(order.size(), 3u);
}

}  // namespace
}  // namespace zyl::platform
