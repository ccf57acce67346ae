#include "platform/io_runtime.hpp"

#include <algorithm>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>

#include "platform/clock.hpp"
#include "platform/task_group.hpp"

namespace zyl::platform {
namespace {

thread_local bool isIoThread = false;
constexpr std::chrono::seconds kTaskThreadsAtExit{10};

class IoRuntime {
 public:
  IoRuntime() : guard_(asio::make_work_guard(context_)) {
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    for (unsigned i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        isIoThread = true;
        context_.run();
      });
    }
  }
  ~IoRuntime() {
    // A task thread that outlived its listener may still be closing a
    // connection of this runtime; its sockets must not outlive the reactor.
    awaitTaskThreads(kTaskThreadsAtExit);
    guard_.reset();
    context_.stop();
  }  // threads join here

  asio::io_context& context() { return context_; }

 private:
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::jthread> threads_;
};

}  // namespace

asio::io_context& ioContext() {
  static IoRuntime runtime;
  return runtime.context();
}

bool onIoThread() { return isIoThread; }

MonotonicClock::time_point MonotonicClock::now() noexcept { return time_point(platform::monotonicNow()); }

}  // namespace zyl::platform
