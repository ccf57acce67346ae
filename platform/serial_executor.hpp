#pragma once
// Runs queued tasks one at a time, in order, on a thread of its own.
// Destruction runs what is still queued and then joins the thread; when the
// last owner lets go from inside one of its own tasks, the thread is
// detached instead and finishes the queue on its own. post() may be called
// from any thread, including from a task.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zyl::platform {

class SerialExecutor {
 public:
  SerialExecutor() : state_(std::make_shared<State>()), worker_([state = state_] { run(*state); }) {}

  ~SerialExecutor() {
    {
      std::lock_guard lock(state_->mutex);
      state_->stopping = true;
    }
    state_->wake.notify_one();
    if (worker_.get_id() == std::this_thread::get_id()) worker_.detach();
  }  // joins otherwise

  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(state_->mutex);
      state_->queue.push_back(std::move(task));
    }
    state_->wake.notify_one();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
  };

  static void run(State& state) {
    std::unique_lock lock(state.mutex);
    for (;;) {
      state.wake.wait(lock, [&] { return state.stopping || !state.queue.empty(); });
      if (state.queue.empty()) return;
      auto task = std::move(state.queue.front());
      state.queue.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::shared_ptr<State> state_;
  std::jthread worker_;
};

}  // namespace zyl::platform
