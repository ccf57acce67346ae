#pragma once
// A player paired with a desktop host: both identities in keychains of
// their own, the player's trust store holding the host's record (local role
// player), and the discovered host that record belongs to.
#include <memory>
#include <string>

#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"

namespace zyl::test {

struct LocalDesktopPair {
  LocalDesktopPair();

  // The player's store: the trust store tests change records in.
  core::ZYLTrustStore& store() { return *peers.clientStore; }
  // Writes `changed` over the stored record through the compare-and-write path.
  void storeRecord(const core::ZYLLocalTrustRecord& changed);
  // The session the player makes toward `host` for `record`.
  std::shared_ptr<core::ZYLLocalDesktopSession> session(
      std::shared_ptr<core::ZYLLocalIncomingStream> incoming = {}) const;
  // An offered stream of this host and pair.
  std::shared_ptr<core::ZYLLocalIncomingStream> incoming() const;

  TlsPeers peers;  // client: the player; server: the host
  std::shared_ptr<const core::ZYLDeviceIdentity> player;
  core::ZYLDiscoveredHost host;
  core::ZYLLocalTrustRecord record;
};

}  // namespace zyl::test
