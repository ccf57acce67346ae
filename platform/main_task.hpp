#pragma once
// MainTask<T>: a C++20 coroutine that runs on the main queue. It starts on
// the main queue (never inline), and suspends only at:
//   co_await task::offMain(fn)  fn runs on the GlobalQueue (blocking work:
//                          network, keychain, files); its result or error
//                          comes back on the main queue;
//   co_await task::sleepFor(d)  a main-queue timer on the platform clock, so a
//                          ScopedTestClock moves it in virtual time;
//   co_await oneShot       an answer the main thread gives once;
//   co_await task          another MainTask; its result or error.
// (co_await task::stopRequested() only asks whether cancel() came.)
// cancel() (any thread) requests stop: the await under way ends at once and
// every await from then on throws CancellationError (an awaited task is
// cancelled with it and waited for). A task holds what it works for as
// weak_ptr and locks it again after every await; a resumption that the main
// queue discards destroys the coroutine's frame instead of leaking it.
#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/global_queue.hpp"
#include "platform/main_queue.hpp"

namespace zyl::platform {

class CancellationError : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

template <class T>
class MainTask;

namespace detail {

template <class T>
struct PromiseBase;

// What one task shares with its handles and awaiters. `cancelled` and
// `interrupt` are guarded by the mutex (cancel() may come from any thread);
// the rest is touched on the main queue only.
struct TaskCore {
  std::mutex mutex;
  bool cancelled = false;
  std::function<void()> interrupt;  // ends the suspension under way

  bool done = false;
  std::exception_ptr error;
  std::vector<std::function<void()>> waiters;

  bool isCancelled();
  // Installs `interrupt` for the coming suspension; false once cancelled.
  bool arm(std::function<void()> interrupt);
  void disarm();
  void cancel();
  void finish(std::exception_ptr failure);
};

template <class T>
struct TaskState : TaskCore {
  std::optional<T> value;
};
template <>
struct TaskState<void> : TaskCore {};

// Resumes one suspended coroutine once, on the main queue, for whoever asks
// first. Dropped unfired (a discarded timer), it still resumes the
// coroutine, marking the wait abandoned.
class Resumer {
 public:
  Resumer(std::coroutine_handle<> handle, bool* abandoned) : handle_(handle), abandoned_(abandoned) {}
  ~Resumer();
  Resumer(const Resumer&) = delete;
  Resumer& operator=(const Resumer&) = delete;
  void fire();
  // The coroutine went on without suspending: never resume it.
  void disown() { fired_.store(true); }

 private:
  std::coroutine_handle<> handle_;
  bool* abandoned_;
  std::atomic<bool> fired_{false};
};

// The part of every awaiter that ties it to the awaiting task.
struct AwaiterBase {
  std::shared_ptr<TaskCore> core;  // set by the promise's await_transform
  bool abandoned = false;

  bool cancelled() const { return core->isCancelled(); }
  // After a resumption: no interrupt any more; cancellation wins.
  void resumed() const;
  std::shared_ptr<Resumer> resumer(std::coroutine_handle<> handle) {
    return std::make_shared<Resumer>(handle, &abandoned);
  }
  // Arms the task's interrupt to fire `resumer` early.
  // False (and the resumer disowned) once the task is cancelled.
  bool armFiring(const std::shared_ptr<Resumer>& resumer);
};

}  // namespace detail

// The suspension points live in their own namespace: platform::sleepFor is
// the blocking sleep of clock.hpp.
namespace task {

// co_await task::sleepFor(delay).
struct SleepAwaiter : detail::AwaiterBase {
  Nanoseconds delay;
  bool await_ready() const { return cancelled(); }
  bool await_suspend(std::coroutine_handle<> handle);
  void await_resume() const { resumed(); }
};
inline SleepAwaiter sleepFor(Nanoseconds delay) {
  SleepAwaiter awaiter;
  awaiter.delay = delay;
  return awaiter;
}

// co_await task::offMain(fn): fn() on the GlobalQueue, its result on the
// main queue. A cancelled task resumes at once; fn runs on and its result is
// dropped, so fn must own (or hold weakly) everything it touches. Pass a
// named callable: g++ 12 destroys a lambda temporary written inside the
// co_await expression twice when its captures are not trivial.
template <class F>
struct OffMainAwaiter : detail::AwaiterBase {
  using R = std::invoke_result_t<F&>;
  struct Box {
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
    std::exception_ptr error;
  };
  F fn;
  std::shared_ptr<Box> box = std::make_shared<Box>();
  GlobalQueue::Priority priority = GlobalQueue::Priority::userInitiated;

  bool await_ready() const { return cancelled(); }
  bool await_suspend(std::coroutine_handle<> handle) {
    auto wake = resumer(handle);
    if (!armFiring(wake)) return false;
    GlobalQueue::async(priority, [fn = std::move(fn), box = box, wake]() mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          fn();
        } else {
          box->value.emplace(fn());
        }
      } catch (...) {
        box->error = std::current_exception();
      }
      wake->fire();
    });
    return true;
  }
  R await_resume() {
    resumed();
    if (box->error) std::rethrow_exception(box->error);
    if constexpr (!std::is_void_v<R>) return std::move(*box->value);
  }
};
template <class F>
OffMainAwaiter<std::decay_t<F>> offMain(F&& fn) {
  OffMainAwaiter<std::decay_t<F>> awaiter{{}, std::forward<F>(fn)};
  return awaiter;
}
// The same at another scheduling priority (utility for long waits the user
// did not ask for just now).
template <class F>
OffMainAwaiter<std::decay_t<F>> offMain(GlobalQueue::Priority priority, F&& fn) {
  OffMainAwaiter<std::decay_t<F>> awaiter{{}, std::forward<F>(fn)};
  awaiter.priority = priority;
  return awaiter;
}

// co_await task::stopRequested(): whether cancel() reached this task. It
// never suspends and never throws, so a task can tell its own cancellation
// apart from a CancellationError that some work it awaited threw.
struct StopRequestedAwaiter : detail::AwaiterBase {
  bool await_ready() const noexcept { return true; }
  void await_suspend(std::coroutine_handle<>) const noexcept {}
  bool await_resume() const { return cancelled(); }
};
inline StopRequestedAwaiter stopRequested() { return {}; }

}  // namespace task

// An answer the main thread gives once; tasks await it. Copies share the
// answer and its waiters. give() and awaiting happen on the main queue.
template <class T>
class OneShot {
 public:
  OneShot() : state_(std::make_shared<State>()) {}

  // False, changing nothing, when an answer was given before.
  bool give(T value) {
    if (state_->value) return false;
    state_->value.emplace(std::move(value));
    for (auto& waiter : std::exchange(state_->waiters, {})) waiter->fire();
    return true;
  }
  bool given() const { return state_->value.has_value(); }

  struct Awaiter : detail::AwaiterBase {
    OneShot shot;
    bool await_ready() const { return cancelled() || shot.given(); }
    bool await_suspend(std::coroutine_handle<> handle) {
      auto wake = resumer(handle);
      if (!armFiring(wake)) return false;
      shot.state_->waiters.push_back(std::move(wake));
      return true;
    }
    T await_resume() {
      resumed();
      if (abandoned || !shot.given()) throw CancellationError();
      return *shot.state_->value;
    }
  };

 private:
  struct State {
    std::optional<T> value;
    std::vector<std::shared_ptr<detail::Resumer>> waiters;
  };
  std::shared_ptr<State> state_;
};

template <class T = void>
class MainTask {
 public:
  struct promise_type;

  // An empty handle: not a task; cancel() does nothing, done() is true.
  MainTask() = default;

  void cancel() const {
    if (state_) state_->cancel();
  }
  // Main queue only.
  bool done() const { return !state_ || state_->done; }
  bool cancelled() const { return state_ && state_->isCancelled(); }

  struct Awaiter : detail::AwaiterBase {
    std::shared_ptr<detail::TaskState<T>> child;
    bool await_ready() const { return cancelled() || child->done; }
    bool await_suspend(std::coroutine_handle<> handle) {
      // Cancelling the waiting task cancels the awaited one; the waiter
      // then resumes when that one ends.
      if (!core->arm([child = child] { child->cancel(); })) return false;
      auto wake = resumer(handle);
      child->waiters.push_back([wake] { wake->fire(); });
      return true;
    }
    T await_resume() {
      resumed();
      if (child->error) std::rethrow_exception(child->error);
      if constexpr (!std::is_void_v<T>) return *child->value;
    }
  };

 private:
  template <class>
  friend struct detail::PromiseBase;
  explicit MainTask(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::TaskState<T>> state_;
};

namespace detail {

template <class T>
struct PromiseBase {
  std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();

  ~PromiseBase() {
    // A frame destroyed before it finished (its resumption was discarded).
    if (!state->done) state->finish(std::make_exception_ptr(CancellationError()));
  }

  struct Start {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const { std::make_shared<Resumer>(handle, nullptr)->fire(); }
    void await_resume() const noexcept {}
  };
  Start initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() { state->finish(std::current_exception()); }

  template <class A>
    requires std::is_base_of_v<AwaiterBase, std::decay_t<A>>
  std::decay_t<A> await_transform(A&& awaiter) {
    std::decay_t<A> bound = std::forward<A>(awaiter);
    bound.core = state;
    return bound;
  }
  template <class U>
  typename MainTask<U>::Awaiter await_transform(const MainTask<U>& task);
  template <class U>
  typename OneShot<U>::Awaiter await_transform(const OneShot<U>& shot) {
    typename OneShot<U>::Awaiter awaiter;
    awaiter.core = state;
    awaiter.shot = shot;
    return awaiter;
  }
};

}  // namespace detail

template <class T>
struct MainTask<T>::promise_type : detail::PromiseBase<T> {
  MainTask get_return_object() { return MainTask(this->state); }
  template <class V>
  void return_value(V&& value) {
    this->state->value.emplace(std::forward<V>(value));
    this->state->finish(nullptr);
  }
};

template <>
struct MainTask<void>::promise_type : detail::PromiseBase<void> {
  MainTask get_return_object() { return MainTask(this->state); }
  void return_void() { this->state->finish(nullptr); }
};

namespace detail {

template <class T>
template <class U>
typename MainTask<U>::Awaiter PromiseBase<T>::await_transform(const MainTask<U>& task) {
  typename MainTask<U>::Awaiter awaiter;
  awaiter.core = state;
  awaiter.child = task.state_;
  return awaiter;
}

}  // namespace detail

}  // namespace zyl::platform
