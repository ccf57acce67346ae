// Media preparation against the host's snapshot: the road's step that
// decides the engine, the source and the media of a record.
#include "stream-player/session/pending_steps.hpp"

namespace zyl::player {

DesktopSessions::Task<> DesktopSessions::prepareMedia(Record record, PlayerStreamingPreferences preference,
                                                      std::optional<host::ZYLLocalPending> intent) {
  if (steps.prepareMedia) return steps.prepareMedia(std::move(record), std::move(preference), std::move(intent));
  return unavailableStep<void>();
}

DesktopSessions::Task<> DesktopSessions::localSnapshot(Record record, smart::DesktopMediaProfile profile) {
  if (steps.localSnapshot) return steps.localSnapshot(std::move(record), std::move(profile));
  return unavailableStep<void>();
}

}  // namespace zyl::player
