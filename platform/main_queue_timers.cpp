// MainQueue::after: one timer thread for the process that hands due tasks
// to the main queue. The thread starts with the first timer and is joined
// at exit; timers still waiting then are discarded.
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/main_queue.hpp"

namespace zyl::platform {
namespace {

class MainTimers {
 public:
  ~MainTimers() {
    std::multimap<Nanoseconds, MainQueue::Task> discarded;
    {
      std::lock_guard guard(mutex_);
      stopping_ = true;
      discarded.swap(timers_);
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Hands every timer now due to the main queue, in order, before
  // returning: a test clock's advance() calls it, so that what the advance
  // made due is queued when the test looks, however slow the machine.
  void handDue() {
    std::lock_guard guard(mutex_);
    const Nanoseconds now = monotonicNow();
    while (!timers_.empty() && timers_.begin()->first <= now) {
      MainQueue::async(std::move(timers_.begin()->second));
      timers_.erase(timers_.begin());
    }
  }

  void add(Nanoseconds due, MainQueue::Task task) {
    {
      std::lock_guard guard(mutex_);
      if (stopping_) return;
      timers_.emplace(due, std::move(task));
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
  }

 private:
  void run() {
    pthread_setname_np(pthread_self(), "main-timers");
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (timers_.empty()) {
        wake_.wait(lock);
        continue;
      }
      const auto first = timers_.begin();
      const Nanoseconds now = monotonicNow();
      if (first->first > now) {
        // A test clock moves without telling anyone: look again soon.
        const Nanoseconds wait = testClockInstalled() ? std::min<Nanoseconds>(first->first - now, std::chrono::milliseconds(1))
                                                      : first->first - now;
        wake_.wait_for(lock, wait);
        continue;
      }
      // Queued under the lock, so tasks that handDue() queues from another
      // thread keep their order with these.
      MainQueue::async(std::move(first->second));
      timers_.erase(first);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<Nanoseconds, MainQueue::Task> timers_;  // equal times keep their order
  bool stopping_ = false;
  std::thread thread_;
};

MainTimers& timers() {
  static MainTimers instance;
  return instance;
}

}  // namespace

namespace detail {
void handDueMainTimers() { timers().handDue(); }
}  // namespace detail

void MainQueue::after(Nanoseconds delay, Task task) {
  timers().add(monotonicNow() + std::max(delay, Nanoseconds::zero()), std::move(task));
}

}  // namespace zyl::platform
