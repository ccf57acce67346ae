#pragma once
// An await that never suspends: it throws CancellationError when the
// awaiting task was cancelled, so a step can refuse to start in a task that
// is already being ended.
#include <coroutine>

#include "platform/main_task.hpp"

namespace zyl::player {

struct CancellationCheck : platform::detail::AwaiterBase {
  bool await_ready() const { return true; }
  void await_suspend(std::coroutine_handle<>) const {}
  void await_resume() const {
    if (cancelled()) throw platform::CancellationError();
  }
};

}  // namespace zyl::player
