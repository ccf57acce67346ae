#include "platform/serial_queue.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace zyl::platform {

struct SerialQueue::State {
  std::string label;
  std::mutex mutex;
  std::condition_variable wake;
  // Keyed by (due time, post order) so that equal times keep their order.
  std::map<std::pair<Nanoseconds, std::uint64_t>, Task> tasks;
  std::uint64_t posted = 0;
  bool stopping = false;
  std::thread::id threadId;

  bool post(Nanoseconds due, Task task) {
    {
      std::lock_guard guard(mutex);
      if (stopping) return false;
      tasks.emplace(std::make_pair(due, posted++), std::move(task));
    }
    wake.notify_one();
    return true;
  }

  void run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (tasks.empty()) {
        wake.wait(lock);
        continue;
      }
      auto first = tasks.begin();
      const Nanoseconds now = monotonicNow();
      if (first->first.first > now) {
        // Under a test clock the wait is real time of the same length; the
        // due time is checked again against the (maybe moved) clock.
        wake.wait_for(lock, first->first.first - now);
        continue;
      }
      Task task = std::move(first->second);
      tasks.erase(first);
      lock.unlock();
      task();
      task = nullptr;  // captured objects go before the lock is taken again
      lock.lock();
    }
    auto discarded = std::move(tasks);
    lock.unlock();
  }
};

namespace {

int niceFor(SerialQueue::Priority priority) {
  switch (priority) {
    case SerialQueue::Priority::background: return 10;
    case SerialQueue::Priority::utility: return 5;
    case SerialQueue::Priority::userInitiated:
    case SerialQueue::Priority::userInteractive: return 0;
  }
  return 0;
}

}  // namespace

SerialQueue::SerialQueue(std::string label, Priority priority) : state_(std::make_shared<State>()) {
  state_->label = std::move(label);
  std::lock_guard guard(state_->mutex);  // threadId is set before the thread looks at the state
  thread_ = std::thread([state = state_, priority] {
    const std::string name = state->label.substr(0, 15);
    pthread_setname_np(pthread_self(), name.c_str());
    if (const int nice = niceFor(priority); nice != 0)
      setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice);
    state->run();
  });
  state_->threadId = thread_.get_id();
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard guard(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  // A queue released by one of its own tasks cannot wait for itself; the
  // thread keeps the state alive and ends after that task.
  if (isCurrent())
    thread_.detach();
  else
    thread_.join();
}

const std::string& SerialQueue::label() const { return state_->label; }

void SerialQueue::async(Task task) { state_->post(Nanoseconds::min(), std::move(task)); }

void SerialQueue::after(Nanoseconds delay, Task task) {
  state_->post(monotonicNow() + std::max(delay, Nanoseconds::zero()), std::move(task));
}

void SerialQueue::at(Nanoseconds deadline, Task task) { state_->post(deadline, std::move(task)); }

void SerialQueue::sync(Task task) {
  std::promise<void> done;
  auto finished = done.get_future();
  const bool posted = state_->post(Nanoseconds::min(), [&] {
    task();
    done.set_value();
  });
  if (posted) finished.wait();
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == state_->threadId; }

}  // namespace zyl::platform
