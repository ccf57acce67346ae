#pragma once
// A serial queue: tasks run one after another, in the order they became
// due, on one labelled thread. Delayed tasks are timed on the platform's
// monotonic clock, so under a ScopedTestClock they run only once the test
// has moved the clock past their time. Destruction discards tasks that have
// not started and waits for the running one (unless it is destroyed from a
// task of its own, where it lets the thread finish by itself).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/clock.hpp"

namespace zyl::platform {

class SerialQueue {
 public:
  using Task = std::function<void()>;
  // A scheduling hint for the thread; background and utility run at a
  // lower priority (nice value), the others at the normal one.
  enum class Priority { background, utility, userInitiated, userInteractive };

  explicit SerialQueue(std::string label, Priority priority = Priority::userInitiated);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const;
  void async(Task task);
  void after(Nanoseconds delay, Task task);
  // Runs the task once the monotonic clock reaches `deadline`.
  void at(Nanoseconds deadline, Task task);
  // Runs the task on the queue and returns when it has run (at once, without
  // running it, once the queue is being destroyed). Never call it from a
  // task of the same queue.
  void sync(Task task);
  // True on the queue's own thread.
  bool isCurrent() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace zyl::platform
