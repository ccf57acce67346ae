// Starting a session's extension features once its media flows.
#include "stream-player/session/pending_steps.hpp"

namespace zyl::player {

DesktopSessions::Task<> DesktopSessions::startFeatures(Record record) {
  if (steps.startFeatures) return steps.startFeatures(std::move(record));
  return unavailableStep<void>();
}

}  // namespace zyl::player
