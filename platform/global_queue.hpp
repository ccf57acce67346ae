#pragma once
// The process's shared pool for work that may block for long (network
// round trips, waits on other tasks): each task goes to an idle thread or a
// new one, up to kThreadLimit threads at once; beyond that tasks wait in
// the order they came. A thread idle for kIdleTime ends. Tasks are never
// run inline and never dropped.
#include <chrono>
#include <cstddef>
#include <functional>

namespace zyl::platform {

class GlobalQueue {
 public:
  using Task = std::function<void()>;
  // A scheduling hint: background and utility tasks run at a lower
  // priority (nice value), the others at the normal one.
  enum class Priority { background, utility, userInitiated, userInteractive };

  static constexpr std::size_t kThreadLimit = 64;
  static constexpr std::chrono::seconds kIdleTime{10};

  GlobalQueue() = delete;

  static void async(Priority priority, Task task);
  // Threads alive now (for tests and diagnostics).
  static std::size_t liveThreads();
};

}  // namespace zyl::platform
