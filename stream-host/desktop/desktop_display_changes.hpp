#pragma once
// Counts completed display reconfigurations, so that polling readers (the
// host service's tick, the media session's loop) read the displays again
// only after a change. Only inequality of two revisions means anything:
// one change may count more than once.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/display/display_service.hpp"

namespace zyl::host {

// A counter over one display service; registers its watcher on creation.
// Thread-safe; the watcher's thread adds to it.
class DisplayChangeCounter {
 public:
  explicit DisplayChangeCounter(platform::DisplayService& displays);
  ~DisplayChangeCounter();
  DisplayChangeCounter(const DisplayChangeCounter&) = delete;
  DisplayChangeCounter& operator=(const DisplayChangeCounter&) = delete;

  // The count so far; nothing when changes could not be watched (callers
  // then read the displays at every check).
  std::optional<std::uint64_t> revision() const;

 private:
  mutable std::mutex lock_;
  std::uint64_t generation_ = 0;
  std::unique_ptr<platform::DisplayWatch> watch_;  // last: stops before the counter goes
};

namespace DesktopDisplayChanges {

// The process-wide counter over the system's displays, registered on the
// first call (touching it once at start-up registers the process).
std::optional<std::uint64_t> revision();

}  // namespace DesktopDisplayChanges

}  // namespace zyl::host
