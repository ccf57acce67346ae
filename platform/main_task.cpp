/*
 * Brings a suspended coroutine back to the main queue and carries cancellation to whatever it
 * waits on. An awaiter arms TaskCore with an interrupt before it starts a timer; whichever fires
 * the shared Resumer first posts the handle, and later calls find fired_ already set. Once
 * resumed, the awaiter disarms the core and then checks for cancellation.
 */
#include "platform/main_task.hpp"

namespace zyl::platform::detail {

bool TaskCore::isCancelled() {
  std::lock_guard guard(mutex);
  return cancelled;
}

// The test and the store share one lock, so a concurrent cancel() either finds this interrupt or
// makes arm() return false.
bool TaskCore::arm(std::function<void()> next) {
  std::lock_guard guard(mutex);
  if (cancelled) return false;
  interrupt = std::move(next);
  return true;
}

void TaskCore::disarm() {
  std::function<void()> old;  // released outside the lock
  std::lock_guard guard(mutex);
  old = std::move(interrupt);
  interrupt = nullptr;
}

void TaskCore::cancel() {
  std::function<void()> wake;
  {
    std::lock_guard guard(mutex);
    if (cancelled) return;
    cancelled = true;
    // Moved out under the lock but called after it, so the interrupt runs at most once and can
    // lock another task's core.
    wake = std::move(interrupt);
    interrupt = nullptr;
  }
  if (wake) wake();
}

void TaskCore::finish(std::exception_ptr failure) {
  if (done) return;
  done = true;
  error = std::move(failure);
  auto due = std::move(waiters);
  waiters.clear();
  for (auto& waiter : due) waiter();
}

namespace {

// Owns a frame until it runs: a resumption that is discarded unrun
// destroys the frame, so nothing the coroutine holds leaks.
class ResumeToken {
 public:
  explicit ResumeToken(std::coroutine_handle<> handle) : handle_(handle) {}
  ~ResumeToken() {
    if (handle_) handle_.destroy();
  }
  ResumeToken(const ResumeToken&) = delete;
  ResumeToken& operator=(const ResumeToken&) = delete;
  // The handle is cleared before resuming: a coroutine that runs to its end frees its own frame,
  // and the destructor must not destroy it again.
  void resume() { std::exchange(handle_, nullptr).resume(); }

 private:
  std::coroutine_handle<> handle_;
};

void post(std::coroutine_handle<> handle) {
  MainQueue::async([token = std::make_shared<ResumeToken>(handle)] { token->resume(); });
}

}  // namespace

Resumer::~Resumer() {
  if (fired_.exchange(true)) return;
  if (abandoned_) *abandoned_ = true;
  post(handle_);
}

void Resumer::fire() {
  if (fired_.exchange(true)) return;
  post(handle_);
}

void AwaiterBase::resumed() const {
  core->disarm();
  if (core->isCancelled()) throw CancellationError();
}

bool AwaiterBase::armFiring(const std::shared_ptr<Resumer>& resumer) {
  // Held weakly, or the armed interrupt would keep the Resumer alive and a discarded timer could
  // not resume the coroutine through ~Resumer().
  const bool armed = core->arm([weak = std::weak_ptr<Resumer>(resumer)] {
    if (auto wake = weak.lock()) wake->fire();
  });
  if (!armed) resumer->disown();
  return armed;
}

}  // namespace zyl::platform::detail

namespace zyl::platform {

bool task::SleepAwaiter::await_suspend(std::coroutine_handle<> handle) {
  auto wake = resumer(handle);
  if (!armFiring(wake)) return false;
  MainQueue::after(delay, [wake] { wake->fire(); });
  return true;
}

}  // namespace zyl::platform
