// The local smart session's start, and the watch on the pair's trust record
// that can withdraw a session's permission.
#include "stream-host/secure-control/local_store.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/pending_steps.hpp"

namespace zyl::player {

DesktopSessions::Task<> DesktopSessions::startSmart(Record record) {
  if (steps.startSmart) return steps.startSmart(std::move(record));
  return unavailableStep<void>();
}

void DesktopSessions::Context::watchPermission(std::function<void()> changed) {
  trustObserver = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(host::ZYLLocalStore::willChange),
      [changed = std::move(changed)](const std::string&, const platform::UserInfo&) { changed(); });
}

void DesktopSessions::permissionChanged(const Record& record) {
  if (steps.permissionChanged) steps.permissionChanged(record);
}

}  // namespace zyl::player
