#include "codec-preparation/impl/serial_worker.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace zyl::codec::impl {

SerialWorker::SerialWorker(std::string label) : label_(std::move(label)) {}

SerialWorker::~SerialWorker() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

void SerialWorker::async(Task task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { loop(stop); });
  wake_.notify_one();
}

void SerialWorker::loop(std::stop_token stop) {
  // Thread names are limited to 15 characters; the tail is the telling part.
  const std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
  pthread_setname_np(pthread_self(), name.c_str());
  // Background work nobody waits on directly: lower this thread only.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, stop, [this] { return !tasks_.empty(); });
      if (tasks_.empty()) return;  // stopped with nothing left to do
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task(stop);
  }
}

}  // namespace zyl::codec::impl
