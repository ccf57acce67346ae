/*
 * Puts questions to the PulseAudio server on the calling thread, without a loop thread of its own.
 * Construction connects and waits for the outcome; await() then drives an operation to its end.
 * Both turn the main loop through iterateUntil(), which gives up after kAnswerTimeout.
 */
#include "platform/audio/impl/pulse_query.hpp"

namespace zyl::platform::pulse {
namespace {

bool finished(pa_context_state_t state) {
  return state == PA_CONTEXT_READY || state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

}  // namespace

Query::Query() : loop_(pa_mainloop_new()) {
  if (!loop_) return;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop_.get()), "ZYL Stream");
  if (!context) return;
  context_.reset(context);
  // Never start a server of our own: no server means no devices.
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    error_ = pa_context_errno(context);
    return;
  }
  if (!iterateUntil([context] { return finished(pa_context_get_state(context)); })) return;
  ready_ = pa_context_get_state(context) == PA_CONTEXT_READY;
  if (!ready_) error_ = pa_context_errno(context);
}

int Query::error() const { return context_ && ready_ ? pa_context_errno(context_.get()) : error_; }

bool Query::await(Operation operation) {
  if (!operation || !ready_) return false;
  pa_operation* op = operation.get();
  pa_context* context = context_.get();
  // A lost connection also ends the wait, since the answer would not come any more. Only an
  // operation that is done counts as success, not a cancelled one.
  return iterateUntil([op, context] {
           return pa_operation_get_state(op) != PA_OPERATION_RUNNING ||
                  pa_context_get_state(context) != PA_CONTEXT_READY;
         }) &&
         pa_operation_get_state(op) == PA_OPERATION_DONE;
}

bool Query::iterateUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
  while (!done()) {
    // Worked out afresh each turn, so that a run of unrelated events cannot stretch the deadline.
    // The poll sleeps at most this many microseconds.
    const auto remaining =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (remaining.count() <= 0) {
      error_ = PA_ERR_TIMEOUT;
      return false;
    }
    if (pa_mainloop_prepare(loop_.get(), static_cast<int>(remaining.count())) < 0 ||
        pa_mainloop_poll(loop_.get()) < 0 || pa_mainloop_dispatch(loop_.get()) < 0) {
      return false;
    }
  }
  return true;
}

}  // namespace zyl::platform::pulse
