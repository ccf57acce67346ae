#pragma once
// Everything a desktop session needs to reach and trust one host. A value:
// copies share the identity, trust store and local store they point at.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-host/desktop-broker/stream_engine.hpp"
#include "stream-host/secure-control/local_record.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-player/records/player_computer.hpp"

namespace zyl::player {

struct DesktopTarget {
  // A first stream the host granted at first contact.
  struct FirstConsent {
    std::string id;
    std::string nonce;
    int inputs = 0;
  };

  PlayerComputer computer;
  std::string hostID;
  std::string fingerprint;  // the host's pinned certificate fingerprint
  std::shared_ptr<core::ZYLDeviceIdentity> identity;  // the player's own
  std::shared_ptr<core::ZYLTrustStore> store;         // the player's
  std::string localID;  // the player's id in this local pair
  std::string epoch;    // the epoch the trust record must carry
  // Internet sessions: replaces the local checks; throws when the session
  // is no longer authorised.
  std::function<void()> internetAuthority;
  std::optional<host::ZYLLocalRecord> localRecord;
  std::shared_ptr<host::ZYLLocalStore> localStore;
  std::optional<FirstConsent> firstConsent;
  std::optional<std::string> resumeSource;  // set only by a reconnect
  std::optional<host::ZYLStreamEngine> resumeEngine;

  // Throws core::ZYLSecurityError::staleAuthorization unless the target still
  // authorises a session: the internet authority when present (its error
  // passes through), else a local record and store, the record about this
  // host and key, host and player roles, the target's epoch, and the store
  // still holding exactly this record. Reads the store's files.
  void check() const;
};

}  // namespace zyl::player
