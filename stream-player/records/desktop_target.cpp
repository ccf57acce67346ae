/*
 * Decides whether a target may still be used for a session.
 */
#include "stream-player/records/desktop_target.hpp"

#include "stream-core/protocol/core_errors.hpp"

namespace zyl::player {

void DesktopTarget::check() const {
  if (internetAuthority) {
    internetAuthority();
    return;
  }
  // Presence is tested first because the later terms dereference both pointers; the store comes
  // last, so a mismatched field costs no file read.
  const bool valid = localRecord && localStore && localRecord->id == hostID && localRecord->key == fingerprint &&
                     localRecord->peerRole == "host" && localRecord->localRole == "player" &&
                     localRecord->epoch == epoch && localStore->current(*localRecord, 0);
  if (!valid) throw core::ZYLSecurityError::staleAuthorization();
}

}  // namespace zyl::player
