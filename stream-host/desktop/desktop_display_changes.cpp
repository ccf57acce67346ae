/*
 * Adds one under a mutex whenever the display service's watcher calls back, and hands pollers the
 * count.
 */
#include "stream-host/desktop/desktop_display_changes.hpp"

namespace zyl::host {

DisplayChangeCounter::DisplayChangeCounter(platform::DisplayService& displays) {
  watch_ = displays.watch([this] {
    std::lock_guard guard(lock_);
    ++generation_;
  });
}

DisplayChangeCounter::~DisplayChangeCounter() { watch_.reset(); }

std::optional<std::uint64_t> DisplayChangeCounter::revision() const {
  // Read without the lock: watch_ is set in the constructor and cleared only in the destructor.
  if (!watch_) return std::nullopt;
  std::lock_guard guard(lock_);
  return generation_;
}

namespace DesktopDisplayChanges {

std::optional<std::uint64_t> revision() {
  static const DisplayChangeCounter counter(*platform::systemDisplayService());
  return counter.revision();
}

}  // namespace DesktopDisplayChanges

}  // namespace zyl::host
