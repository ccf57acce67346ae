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
  // Connects. Without descriptors or memory the main loop or the context
  // may not exist at all; the query is then simply not ready.
  Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // The connection is up.
  bool ready() const { return ready_; }
  // The server's error code of the last failure (PA_ERR_*).
  int error() const;
  // Makes one request on the connected context (`request` takes the
  // context and returns the operation) and runs the loop until it is done;
  // false on a query that is not ready (the request is never made), a null
  // operation, a lost connection or the deadline.
  template <typename Request>
  bool run(Request&& request) {
    if (!ready_) return false;
    return await(Operation(request(context_.get())));
  }

 private:
  bool await(Operation operation);
  bool iterateUntil(const std::function<bool()>& done);

  std::unique_ptr<pa_mainloop, MainloopFree> loop_;
  std::unique_ptr<pa_context, ContextUnref> context_;
  bool ready_ = false;
  int error_ = PA_ERR_CONNECTIONREFUSED;
};

}  // namespace zyl::platform::pulse
