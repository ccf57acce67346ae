#pragma once
// One thread of a host session (its feedback loop or its control task).
// cancel() asks it to stop and never waits, so a close may run on the
// task's own thread. The thread is joined when the last holder lets go:
// right there, or on the global queue when that holder is the task's own
// thread. Thread-safe.
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

namespace zyl::core {

class ZYLHostSessionTask {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // Runs `body` on a new thread with the task's stop token.
  static std::shared_ptr<ZYLHostSessionTask> start(std::function<void(std::stop_token)> body);
  explicit ZYLHostSessionTask(Passkey) {}
  ~ZYLHostSessionTask();
  ZYLHostSessionTask(const ZYLHostSessionTask&) = delete;
  ZYLHostSessionTask& operator=(const ZYLHostSessionTask&) = delete;

  void cancel() { thread_.request_stop(); }
  bool cancelled() const { return thread_.get_stop_token().stop_requested(); }
  bool onTaskThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  std::jthread thread_;
};

}  // namespace zyl::core
