// Approval and status: taking over a host's reply, following the session
// until it ends, and checking a resumed request's source.
#include "stream-player/session/pending_steps.hpp"

namespace zyl::player {

void DesktopSessions::acceptStatus(Context& record, const Json& reply) {
  if (!steps.acceptStatus) unavailable();
  steps.acceptStatus(record, reply);
}

DesktopSessions::Task<> DesktopSessions::observe(Record record, std::optional<platform::Nanoseconds> terminalDeadline) {
  if (steps.observe) return steps.observe(std::move(record), terminalDeadline);
  return unavailableStep<void>();
}

void DesktopSessions::checkResume(Context& record) {
  if (!steps.checkResume) unavailable();
  steps.checkResume(record);
}

}  // namespace zyl::player
