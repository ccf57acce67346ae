#include "platform/global_queue.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/log.hpp"

namespace zyl::platform {
namespace {

int niceFor(GlobalQueue::Priority priority) {
  switch (priority) {
    case GlobalQueue::Priority::background: return 10;
    case GlobalQueue::Priority::utility: return 5;
    case GlobalQueue::Priority::userInitiated:
    case GlobalQueue::Priority::userInteractive: return 0;
  }
  return 0;
}

struct Pool {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::pair<GlobalQueue::Priority, GlobalQueue::Task>> tasks;
  std::size_t live = 0;
  std::size_t idle = 0;

  void run() {
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    int nice = 0;
    std::unique_lock lock(mutex);
    for (;;) {
      ++idle;
      const bool woken = wake.wait_for(lock, GlobalQueue::kIdleTime, [&] { return !tasks.empty(); });
      --idle;
      if (!woken) break;
      auto [priority, task] = std::move(tasks.front());
      tasks.pop_front();
      lock.unlock();
      if (const int wanted = niceFor(priority); wanted != nice) {
        setpriority(PRIO_PROCESS, thread, wanted);
        nice = wanted;
      }
      try {
        task();
      } catch (const std::exception& error) {
        log::error("global-queue", std::string("task failed: ") + error.what());
      } catch (...) {
        log::error("global-queue", "task failed");
      }
      task = nullptr;  // its captures go before the thread waits again
      lock.lock();
    }
    --live;
  }
};

// Never destroyed: detached threads may still use it at exit.
Pool& pool() {
  static Pool* const shared = new Pool;
  return *shared;
}

}  // namespace

void GlobalQueue::async(Priority priority, Task task) {
  Pool& shared = pool();
  std::unique_lock lock(shared.mutex);
  shared.tasks.emplace_back(priority, std::move(task));
  if (shared.idle >= shared.tasks.size()) {
    shared.wake.notify_one();
    return;
  }
  if (shared.live >= kThreadLimit) return;  // waits for a thread to finish its task
  ++shared.live;
  lock.unlock();
  std::thread([&shared] { shared.run(); }).detach();
}

std::size_t GlobalQueue::liveThreads() {
  Pool& shared = pool();
  std::lock_guard lock(shared.mutex);
  return shared.live;
}

}  // namespace zyl::platform
