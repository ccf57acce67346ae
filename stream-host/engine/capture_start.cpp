#include "stream-host/engine/capture_start.hpp"

#include <condition_variable>
#include <mutex>

namespace zyl::host {
namespace {

// Shared by the waiting session and the start's thread.
struct Start {
  std::mutex lock;
  std::condition_variable finished;
  std::optional<std::exception_ptr> outcome;  // set by a start still awaited
  bool givenUp = false;
};

}  // namespace

std::optional<std::exception_ptr> startCaptureWithin(platform::TaskGroup& starts,
                                                     const std::shared_ptr<ScreenCapture>& capture,
                                                     const SessionCurrent& current, std::chrono::nanoseconds limit) {
  auto start = std::make_shared<Start>();
  const bool spawned = starts.spawn([start, capture] {
    std::exception_ptr error;
    try {
      capture->start();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(start->lock);
      if (!start->givenUp) {
        start->outcome = error;
        start->finished.notify_all();
        return;
      }
    }
    // Nobody waits any more: what the late start made goes now.
    try {
      capture->stopAndWait();
    } catch (const platform::DomainFailure&) {
      // Stopping is all that was wanted.
    }
  });
  std::unique_lock lock(start->lock);
  if (spawned && start->finished.wait_for(lock, limit, [&] { return start->outcome.has_value(); }))
    return start->outcome;
  start->givenUp = true;
  current->store(false);
  return std::nullopt;
}

}  // namespace zyl::host
