#pragma once
// Refreshing a host's pair before a stream it committed on the player's
// listener: one "requestPairing" exchange on the host's control port,
// pinned to the host's key while the store still confirms its record.
//
// Blocking (connect, send, one reply line, store files): callers run it off
// the main queue.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "stream-core/security/device_identity.hpp"
#include "stream-host/secure-control/local_record.hpp"
#include "stream-host/secure-control/local_store.hpp"

namespace zyl::core {
class ZYLTrustStore;
}

namespace zyl::player {

// The control port of a host of `platform`: phones and tablets of the one
// mobile platform listen on the player's port.
std::uint16_t localControlPort(std::string_view platform);

// The label a refresh sends for a host name (empty when the system has none).
std::string localLabel(const std::string& hostName);

struct LocalIntentPeer {
  host::ZYLLocalRecord record;  // the host's trust record
  std::string address;          // where the host committed its request from
  std::uint16_t port = 0;       // the host's control port
  int inputs = 0;               // the input devices the request asked for
  std::string label;            // this player's name for the host
};

// The refreshed record as the store keeps it. Fails with
// ZYLSecurityError::staleAuthorization (key or record no longer current,
// another pairing), ZYLSmartError "request_ended" (not accepted) or
// "scope_denied" (inputs not granted), or the transport's, store's or
// engine's own error. The connection is closed in every outcome.
host::ZYLLocalRecord refreshLocalIntentPeer(const LocalIntentPeer& peer, host::ZYLLocalStore& store,
                                            const core::ZYLDeviceIdentity& identity,
                                            std::shared_ptr<core::ZYLTrustStore> tlsStore);

}  // namespace zyl::player
