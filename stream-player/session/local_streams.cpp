// The player's own listener, which hosts call back to start native streams.
#include "stream-player/session/desktop_sessions.hpp"

namespace zyl::player {

DesktopSessions::Task<> DesktopSessions::startLocal(std::shared_ptr<core::ZYLDeviceIdentity> identity,
                                                    std::shared_ptr<host::ZYLLocalStore> store,
                                                    std::shared_ptr<core::ZYLTrustStore> tlsStore) {
  if (steps.startLocal) return steps.startLocal(std::move(identity), std::move(store), std::move(tlsStore));
  return startLocalTask(weak_from_this(), std::move(identity), std::move(store), std::move(tlsStore));
}

}  // namespace zyl::player
