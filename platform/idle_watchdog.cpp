#include "platform/idle_watchdog.hpp"

#include <mutex>

#include <asio/post.hpp>

#include "platform/io_runtime.hpp"

namespace zyl::platform {

struct IdleWatchdog::State : std::enable_shared_from_this<State> {
  State(std::chrono::nanoseconds l, std::function<void()> expiry)
      : limit(l), onExpiry(std::move(expiry)), strand(newStrand()), timer(strand) {}

  // Strand only: sleeps until the latest deadline, then expires unless
  // touched meanwhile.
  void wait() {
    timer.expires_at(MonotonicClock::time_point(MonotonicClock::duration(deadline.load())));
    timer.async_wait([self = shared_from_this()](const std::error_code& error) {
      if (error) return;
      std::lock_guard lock(self->mutex);
      if (self->stopped) return;
      if (MonotonicClock::now().time_since_epoch().count() < self->deadline.load()) {
        self->wait();
        return;
      }
      self->fired = true;
      self->onExpiry();
    });
  }

  const std::chrono::nanoseconds limit;
  const std::function<void()> onExpiry;
  Strand strand;
  MonotonicTimer timer;
  std::atomic<MonotonicClock::rep> deadline{0};
  std::atomic<bool> fired{false};
  // Held while onExpiry runs, so the destructor waits for it.
  std::mutex mutex;
  bool stopped = false;
};

IdleWatchdog::IdleWatchdog(std::chrono::nanoseconds limit, std::function<void()> onExpiry)
    : state_(std::make_shared<State>(limit, std::move(onExpiry))) {
  touch();
  asio::post(state_->strand, [state = state_] { state->wait(); });
}

IdleWatchdog::~IdleWatchdog() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
  }
  asio::post(state_->strand, [state = state_] { state->timer.cancel(); });
}

void IdleWatchdog::touch() { state_->deadline = (MonotonicClock::now() + state_->limit).time_since_epoch().count(); }

bool IdleWatchdog::fired() const { return state_->fired; }

}  // namespace zyl::platform
