// The control exchange: one desktop document to the host and its reply.
#include "stream-player/session/pending_steps.hpp"

namespace zyl::player {

DesktopSessions::Task<platform::Json> DesktopSessions::control(Record record, Json document,
                                                               std::optional<platform::Nanoseconds> terminalDeadline) {
  if (steps.control) return steps.control(std::move(record), std::move(document), terminalDeadline);
  return unavailableStep<Json>();
}

}  // namespace zyl::player
