#pragma once
// A labelled thread at background priority that runs queued tasks one after
// another. The thread starts with the first task; destruction asks the task
// in progress to stop (through its stop token), then drains and joins.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace zyl::codec::impl {

class SerialWorker {
 public:
  using Task = std::function<void(std::stop_token)>;

  explicit SerialWorker(std::string label);
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void async(Task task);

 private:
  void loop(std::stop_token stop);

  const std::string label_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<Task> tasks_;
  std::jthread thread_;
};

}  // namespace zyl::codec::impl
