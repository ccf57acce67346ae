#pragma once
// QuitActivity: one piece of running work that a quit must end. A value:
// copies share the functions they hold. The same work always yields the
// same id; work that turns into something else gets a new one.
#include <functional>
#include <optional>
#include <string>

#include "platform/clock.hpp"

namespace zyl::player {

struct QuitActivity {
  // The stop's answer: true when the work is known to have ended. Runs once,
  // on the main queue.
  using Done = std::function<void(bool)>;

  std::string id;
  std::string title;  // shown in the review, the progress sheet and the report
  // An instant of platform::bootNow(); none: the coordinator's default.
  std::function<std::optional<platform::Nanoseconds>()> deadline;
  // Whether the work is now known to have ended.
  std::function<bool()> confirmed = [] { return false; };
  // Ends the work; called on the main queue.
  std::function<void(Done)> stop;
};

}  // namespace zyl::player
