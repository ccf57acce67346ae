/*
 * Keeps one process-wide count of running task threads, raised before a thread is spawned and
 * lowered when its scope object ends, so that a caller can wait for it to drain.
 */
#include "platform/task_group.hpp"

#include <condition_variable>

namespace zyl::platform {
namespace {

struct TaskThreads {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
};

// Never destroyed: task threads may end after static destructors began.
TaskThreads& taskThreads() {
  static TaskThreads* const threads = new TaskThreads;
  return *threads;
}

thread_local bool onTaskThread = false;

}  // namespace

void taskThreadStarted() {
  auto& threads = taskThreads();
  std::lock_guard lock(threads.mutex);
  ++threads.running;
}

TaskThreadScope::TaskThreadScope() { onTaskThread = true; }

TaskThreadScope::~TaskThreadScope() {
  auto& threads = taskThreads();
  {
    std::lock_guard lock(threads.mutex);
    --threads.running;
  }
  threads.ended.notify_all();
}

void awaitTaskThreads(std::chrono::milliseconds limit) {
  auto& threads = taskThreads();
  // A task thread still counts itself, so waiting for zero from one would always last the full
  // limit.
  const int own = onTaskThread ? 1 : 0;
  std::unique_lock lock(threads.mutex);
  threads.ended.wait_for(lock, limit, [&] { return threads.running <= own; });
}

}  // namespace zyl::platform
