#pragma once
// The main thread's queue: work that must run on the thread that owns the
// user interface. The application installs its toolkit's event loop as the
// executor; tests install a TestMainQueue and run its tasks from the test
// thread. async() may be called from any thread and never runs a task
// inline. Tasks posted while no executor is installed wait, in order, for
// the next one.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/clock.hpp"

namespace zyl::platform {

class MainQueue {
 public:
  using Task = std::function<void()>;
  // Runs each task later, in order, on the main thread.
  using Executor = std::function<void(Task)>;

  static void async(Task task);
  // Posts `task` once `delay` has passed on the platform's monotonic clock
  // (so a ScopedTestClock moves it in virtual time); it then waits behind
  // the tasks already posted. Any thread.
  static void after(Nanoseconds delay, Task task);
  // True on the thread that installed the current executor.
  static bool isCurrent();

  // Installs `executor` while alive, from the thread it serves; the previous
  // executor (or none) comes back afterwards. Not for use across threads.
  class ScopedExecutor {
   public:
    explicit ScopedExecutor(Executor executor);
    ~ScopedExecutor();
    ScopedExecutor(const ScopedExecutor&) = delete;
    ScopedExecutor& operator=(const ScopedExecutor&) = delete;

   private:
    std::shared_ptr<const Executor> previous_;
    std::size_t previousThread_;
  };
};

namespace detail {
// Called by a test clock as it moves: the timers of MainQueue::after that are
// due by then reach the main queue before the move returns.
void handDueMainTimers();
}  // namespace detail

// A main queue that a test drives: tasks wait until the test thread (the
// one that created it) calls runPending(). Tasks left at destruction are
// discarded.
class TestMainQueue {
 public:
  TestMainQueue();
  ~TestMainQueue();
  TestMainQueue(const TestMainQueue&) = delete;
  TestMainQueue& operator=(const TestMainQueue&) = delete;

  // Runs the waiting tasks, and those they post, until none is left;
  // returns how many ran.
  std::size_t runPending();
  std::size_t pendingCount() const;

 private:
  struct Tasks {
    mutable std::mutex mutex;
    std::deque<MainQueue::Task> queue;
  };
  std::shared_ptr<Tasks> tasks_ = std::make_shared<Tasks>();
  MainQueue::ScopedExecutor executor_;
};

}  // namespace zyl::platform
