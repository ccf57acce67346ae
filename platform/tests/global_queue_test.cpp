#include "platform/global_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace zyl::platform {
namespace {

using namespace std::chrono_literals;

// Tasks that wait on each other: a fixed small pool would never finish.
// The tasks share their state by value: they may still be returning when
// the test ends.
TEST(GlobalQueue, ChainedTasksThatBlockOnEachOtherAllFinish) {
  constexpr int kChain = 40;
  struct Chain {
    std::vector<std::promise<void>> done{kChain};
    std::vector<std::shared_future<void>> ready;
  };
  const auto chain = std::make_shared<Chain>();
  for (auto& promise : chain->done) chain->ready.push_back(promise.get_future().share());
  // Task i waits for task i + 1; the last one finishes at once.
  for (int index = 0; index < kChain; ++index) {
    GlobalQueue::async(GlobalQueue::Priority::utility, [chain, index] {
      if (index + 1 < kChain) chain->ready[index + 1].wait();
      chain->done[index].set_value();
    });
  }
  EXPECT_EQ(chain->ready.front().wait_for(20s), std::future_status::ready);
}

TEST(GlobalQueue, BeyondTheThreadLimitTasksWaitAndRunOnceAThreadIsFree) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    std::atomic<int> blocked = 0;
    std::vector<int> order;
    std::promise<void> last;
  };
  const auto shared = std::make_shared<Shared>();
  const int holders = static_cast<int>(GlobalQueue::kThreadLimit);
  for (int index = 0; index < holders; ++index) {
    GlobalQueue::async(GlobalQueue::Priority::background, [shared] {
      ++shared->blocked;
      std::unique_lock lock(shared->mutex);
      shared->released.wait(lock, [&] { return shared->open; });
    });
  }
  for (int index = 0; index < 3; ++index) {
    GlobalQueue::async(GlobalQueue::Priority::userInitiated, [shared, index] {
      std::lock_guard lock(shared->mutex);
      shared->order.push_back(index);
      // Freed threads run the waiting tasks side by side: the third to end sets it.
      if (shared->order.size() == 3) shared->last.set_value();
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (shared->blocked < holders && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_LE(GlobalQueue::liveThreads(), GlobalQueue::kThreadLimit);
  {
    std::lock_guard lock(shared->mutex);
    EXPECT_TRUE(shared->order.empty()) << "no thread was free before the holders let go";
    shared->open = true;
  }
  shared->released.notify_all();
  ASSERT_EQ(shared->last.get_future().wait_for(20s), std::future_status::ready);
  std::lock_guard lock(shared->mutex);
  EXPECT_EQ(shared->order.size(), 3u);
}

}  // namespace
}  // namespace zyl::platform
