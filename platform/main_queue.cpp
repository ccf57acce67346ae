/*
 * Passes tasks to the installed executor, or holds them in order until there is one. A single
 * mutex guards the process-wide state, and executors are called after it is released, so they may
 * use the queue themselves. The test queue installs an executor that merely stores tasks, which
 * the test thread then runs.
 */
#include "platform/main_queue.hpp"

#include <functional>
#include <thread>
#include <utility>

namespace zyl::platform {
namespace {

struct State {
  std::mutex mutex;
  std::shared_ptr<const MainQueue::Executor> executor;
  std::size_t mainThread = 0;  // hash of the installing thread's id; 0 while none
  std::deque<MainQueue::Task> waiting;
};

// Never destroyed: pool threads may still post while the process exits,
// after static destructors have begun.
State& state() {
  static State* const instance = new State;
  return *instance;
}

// Setting the lowest bit keeps the value from being 0, which stands for no main thread: a hash of
// 6 becomes 7.
std::size_t currentThread() { return std::hash<std::thread::id>{}(std::this_thread::get_id()) | 1; }

// Hands the tasks that waited for an executor to the one just installed.
void install(std::shared_ptr<const MainQueue::Executor> executor, std::size_t thread) {
  std::deque<MainQueue::Task> waiting;
  {
    std::lock_guard guard(state().mutex);
    state().executor = executor;
    state().mainThread = executor ? thread : 0;
    // The waiting tasks are taken out under the lock but handed over below without it, since an
    // executor that posts again would otherwise deadlock.
    if (executor) waiting.swap(state().waiting);
  }
  for (auto& task : waiting) (*executor)(std::move(task));
}

}  // namespace

void MainQueue::async(Task task) {
  std::shared_ptr<const Executor> executor;
  {
    std::lock_guard guard(state().mutex);
    // The copied pointer keeps the executor alive for the call below even if another thread
    // uninstalls it meanwhile.
    executor = state().executor;
    if (!executor) {
      state().waiting.push_back(std::move(task));
      return;
    }
  }
  (*executor)(std::move(task));
}

bool MainQueue::isCurrent() {
  std::lock_guard guard(state().mutex);
  return state().mainThread != 0 && state().mainThread == currentThread();
}

MainQueue::ScopedExecutor::ScopedExecutor(Executor executor) {
  {
    std::lock_guard guard(state().mutex);
    // The thread is saved along with the executor, so the destructor restores the earlier owner
    // and not the thread it happens to run on.
    previous_ = state().executor;
    previousThread_ = state().mainThread;
  }
  install(std::make_shared<const Executor>(std::move(executor)), currentThread());
}

MainQueue::ScopedExecutor::~ScopedExecutor() { install(previous_, previousThread_); }

// The executor shares ownership of the task list, so a late call from another thread still finds a
// valid list after this object is gone.
TestMainQueue::TestMainQueue()
    : executor_([tasks = tasks_](MainQueue::Task task) {
        std::lock_guard guard(tasks->mutex);
        tasks->queue.push_back(std::move(task));
      }) {}

TestMainQueue::~TestMainQueue() = default;

std::size_t TestMainQueue::runPending() {
  std::size_t ran = 0;
  for (;;) {
    MainQueue::Task task;
    {
      std::lock_guard guard(tasks_->mutex);
      if (tasks_->queue.empty()) return ran;
      task = std::move(tasks_->queue.front());
      tasks_->queue.pop_front();
    }
    // Runs with the lock released, because a task may post another one; the loop then picks that
    // up and counts it as well.
    task();
    ++ran;
  }
}

std::size_t TestMainQueue::pendingCount() const {
  std::lock_guard guard(tasks_->mutex);
  return tasks_->queue.size();
}

}  // namespace zyl::platform
