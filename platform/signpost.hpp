#pragma once
// Signpost events: named points in time with a short message, for tracing
// hand-overs such as frame presentation. Off unless enabled, so the hot
// paths that emit them cost one atomic load. Enabled by installing a
// handler (tests, tools) or by ZYL_SIGNPOSTS=1 in the environment, which
// sends them to the system log at debug level.
#include <functional>
#include <string_view>

namespace zyl::platform::signpost {

using Handler = std::function<void(std::string_view subsystem, std::string_view category, std::string_view name,
                                   std::string_view message)>;

bool enabled();
// Emits one event; does nothing while signposts are off.
void event(std::string_view subsystem, std::string_view category, std::string_view name, std::string_view message);

// Routes events to `handler` while it lives, then restores the previous state.
class ScopedHandler {
 public:
  explicit ScopedHandler(Handler handler);
  ~ScopedHandler();
  ScopedHandler(const ScopedHandler&) = delete;
  ScopedHandler& operator=(const ScopedHandler&) = delete;
};

}  // namespace zyl::platform::signpost
