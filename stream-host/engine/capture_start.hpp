#pragma once
// A session's capture start, waited for a limited time. The start runs on a
// thread of the engine server's task group. A start that outlasts the wait
// is given up: the session's `current` flag is cleared at that moment and
// the start's thread, from then on the capture's only owner, stops and
// releases the capture as soon as the start returns. A capture told that
// its session is no longer current stops at its next step and hands no
// frame on, so a late start never streams.
//
// Called on the session's thread. The task group belongs to the engine
// server, which joins it once its sessions are over.
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "platform/task_group.hpp"
#include "stream-host/capture/screen_capture.hpp"

namespace zyl::host {

// Whether a session still stands behind what it started; the capture and
// its callbacks ask it from their own threads.
using SessionCurrent = std::shared_ptr<std::atomic<bool>>;

// The start's error (null when the capture runs) or, when `limit` passed
// first, nothing: `current` is then false and the caller only lets go of the
// capture, which the start's thread stops once the start returns.
std::optional<std::exception_ptr> startCaptureWithin(platform::TaskGroup& starts,
                                                     const std::shared_ptr<ScreenCapture>& capture,
                                                     const SessionCurrent& current, std::chrono::nanoseconds limit);

}  // namespace zyl::host
