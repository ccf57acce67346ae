#include "stream-core/device-host/host_session_task.hpp"

#include <utility>

#include "platform/global_queue.hpp"

namespace zyl::core {

std::shared_ptr<ZYLHostSessionTask> ZYLHostSessionTask::start(std::function<void(std::stop_token)> body) {
  auto task = std::make_shared<ZYLHostSessionTask>(Passkey{});
  task->thread_ = std::jthread(std::move(body));
  return task;
}

ZYLHostSessionTask::~ZYLHostSessionTask() {
  thread_.request_stop();
  if (!onTaskThread()) return;  // the jthread joins as it goes
  // A thread cannot join itself: it is joined once it has returned.
  platform::GlobalQueue::async(platform::GlobalQueue::Priority::utility,
                               [thread = std::make_shared<std::jthread>(std::move(thread_))] {});
}

}  // namespace zyl::core
