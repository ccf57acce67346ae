#pragma once
// One short, blocking connection to the PulseAudio server for queries and
// small changes: a plain main loop iterated on the caller's thread until the
// awaited answer arrives or the deadline passes. Not thread-safe; one per
// call.
#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <memory>

namespace zyl::platform::pulse {

// How long any answer of the server may take.
inline constexpr std::chrono::milliseconds kAnswerTimeout{2'000};

struct MainloopFree {
  void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextUnref {
  void operator()(pa_context* context) const {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};
struct OperationUnref {
  void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};
using Operation = std::unique_ptr<pa_operation, OperationUnref>;

class Query {
 public:
  Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // The connection is up.
  bool ready() const { return ready_; }
  pa_context* context() const { return context_.get(); }
  // The server's error code of the last failure (PA_ERR_*).
  int error() const;
  // Runs the loop until `operation` is done; false on a null operation, a
  // lost connection or the deadline.
  bool await(Operation operation);

 private:
  bool iterateUntil(const std::function<bool()>& done);

  std::unique_ptr<pa_mainloop, MainloopFree> loop_;
  std::unique_ptr<pa_context, ContextUnref> context_;
  bool ready_ = false;
  int error_ = PA_ERR_CONNECTIONREFUSED;
};

}  // namespace zyl::platform::pulse
