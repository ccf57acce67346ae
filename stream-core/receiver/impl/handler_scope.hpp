#pragma once
// Threads a receiver must not wait on from themselves: those running one of
// its handlers or callbacks (a decoder's output, a presenter's delivery, a
// loop's report). What a stop or a destruction there would have to wait for
// (a decoder's outstanding pictures, the stream's loop threads) is handed to
// the release thread instead, one background thread of the process that
// runs no handler and so can wait for any of them.
#include <functional>
#include <utility>

namespace zyl::core::impl {

// Marks the calling thread as running a handler for as long as it lives.
class HandlerScope {
 public:
  HandlerScope() noexcept;
  ~HandlerScope();
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;
};

// Whether the calling thread is inside a HandlerScope.
bool inHandler() noexcept;

// Calls an owner's handler, when there is one, inside a HandlerScope.
template <typename Handler, typename... Arguments>
void callHandler(const Handler& handler, Arguments&&... arguments) {
  if (!handler) return;
  const HandlerScope scope;
  handler(std::forward<Arguments>(arguments)...);
}

// Runs `release` on the release thread, after everything posted before it.
void releaseLater(std::function<void()> release);

}  // namespace zyl::core::impl
