#pragma once
// A main queue a test drives by events: every post wakes the test thread,
// which runs the posted tasks until what it waits for holds. Work on other
// threads (offMain) reaches the test without any sleep. Create, run and
// destroy it on the test thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/main_queue.hpp"

namespace zyl::ui::test {

class SignalledMainQueue {
 public:
  SignalledMainQueue()
      : executor_([state = state_](platform::MainQueue::Task task) {
          std::lock_guard guard(state->mutex);
          state->tasks.push_back(std::move(task));
          state->posted.notify_all();
        }) {}

  // Runs posted tasks, waiting for more, until `done` holds; false when
  // `limit` of real time passed first.
  bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      platform::MainQueue::Task task;
      {
        std::unique_lock lock(state_->mutex);
        if (!state_->posted.wait_until(lock, deadline, [this] { return !state_->tasks.empty(); })) return false;
        task = std::move(state_->tasks.front());
        state_->tasks.pop_front();
      }
      task();
    }
    return true;
  }
  // Runs what is posted now, and what that posts, without waiting.
  void runPending() {
    for (;;) {
      platform::MainQueue::Task task;
      {
        std::lock_guard guard(state_->mutex);
        if (state_->tasks.empty()) return;
        task = std::move(state_->tasks.front());
        state_->tasks.pop_front();
      }
      task();
    }
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<platform::MainQueue::Task> tasks;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  platform::MainQueue::ScopedExecutor executor_;
};

}  // namespace zyl::ui::test
