#pragma once
// The requesting side of local pairing: ask a peer found on the local
// network to pair without a code (its user accepts or declines), or, as a
// player without a usable pair, to allow one first stream. The peer's key is
// pinned from the first "inspect" on; "pending" replies are polled every
// 0.25 s for at most 120 s on the monotonic clock; the resulting record is
// stored only by a compare-and-write that requires the peer's binding to be
// unchanged since the attempt began. Any failure once the request went out
// sends one cancel (none while continuing an incoming stream).
//
// Stateless; every operation blocks its caller (never on the transport's
// I/O threads) and ends early, with CancellationError after the cancel,
// when its stop token is requested.
//
// Failures: ZYLControlError invalidRequest (address not dotted IPv4, nothing
// sent) and rejected(0, state) for a final state other than "accepted"
// ("expired" when still pending at the deadline);
// ZYLSecurityError::staleAuthorization when the store or the peer changed
// underneath; the text reader's error for a bad local name; the failures of
// a request (local_access_exchange.hpp) and of the trust store unchanged.
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "stream-core/discovery/discovery_datagrams.hpp"
#include "stream-core/local/local_incoming_stream.hpp"
#include "stream-core/protocol/local_trust_record.hpp"

namespace zyl::core {

class ZYLDeviceIdentity;
class ZYLTrustStore;

namespace ZYLLocalPairing {

// One attempt of the pairing sequence.
struct Attempt {
  std::string address;  // the peer's dotted IPv4 address
  std::uint16_t port = 0;
  std::string deviceID;  // the peer's id, from discovery
  std::string name;      // the peer's display name, stored in the record
  std::string platform;  // the peer's platform word ("windows" widens a first stream's inputs)
  std::string localID;
  std::string localName;  // sent as the request's label
  ZYLLocalRole role = ZYLLocalRole::player;  // this device's role in the pair
  const ZYLDeviceIdentity& identity;
  std::shared_ptr<ZYLTrustStore> store;
  bool startStream = false;  // ask for a first stream when there is no usable pair yet
  std::optional<ZYLLocalTrustRecord> expected;  // must still be stored (continuing an incoming stream)
  std::shared_ptr<ZYLLocalIncomingStream> incoming;
};

struct Outcome {
  ZYLLocalTrustRecord record;                // as stored
  std::optional<ZYLLocalFirstStream> consent;  // only for a first-stream request
};

// The sequence every entry point runs.
Outcome pair(const Attempt& attempt, std::stop_token stop = {});

// Pairs with a device and returns the stored record.
ZYLLocalTrustRecord pair(const std::string& address, std::uint16_t port, const std::string& deviceID,
                         const std::string& name, const std::string& platform, const std::string& localID,
                         const std::string& localName, ZYLLocalRole role, const ZYLDeviceIdentity& identity,
                         std::shared_ptr<ZYLTrustStore> store, std::stop_token stop = {});

// As a player towards a discovered desktop host: pairs, or asks for a first
// stream when no usable pair is stored; the consent is set only for a first
// stream.
Outcome prepareFirstStream(const ZYLDiscoveredHost& host, const std::string& localID, const std::string& localName,
                           const ZYLDeviceIdentity& identity, std::shared_ptr<ZYLTrustStore> store,
                           std::stop_token stop = {});

}  // namespace ZYLLocalPairing
}  // namespace zyl::core
