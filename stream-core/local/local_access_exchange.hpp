#pragma once
// One local access request from the requesting side: a fresh request
// envelope, and one short mutual-TLS connection that sends it and reads the
// checked reply. Every request of a pairing attempt goes through exchange();
// the attempt itself (which requests, in which order) is in
// local_pairing_requester.hpp.
//
// Stateless; exchange() blocks its caller (never call it from the
// transport's I/O threads) and closes its connection on every path.
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "stream-core/local/local_incoming_stream.hpp"
#include "stream-core/protocol/local_trust_record.hpp"

namespace zyl::core {

class ZYLDeviceIdentity;
class ZYLTrustStore;

namespace ZYLLocalPairing {

// What one pairing attempt fixes for all of its requests.
struct RequestContext {
  std::string address;  // the peer's dotted IPv4 address
  std::uint16_t port = 0;
  const ZYLDeviceIdentity& identity;  // this device; its fingerprint is the local key
  std::shared_ptr<ZYLTrustStore> store;
  std::string localID;
  ZYLLocalRole role = ZYLLocalRole::player;  // this device's role in the pair
  ZYLLocalInputDevices requestedInputs;
  bool firstStream = false;  // an accepted reply grants input devices
  std::shared_ptr<ZYLLocalIncomingStream> incoming;  // continues a stream the peer started
};

struct ExchangeResult {
  std::string state;  // one of the seven states a requester accepts
  std::string key;    // the fingerprint the peer presented on this connection
  std::optional<ZYLLocalTrustRecord> record;
  ZYLLocalInputDevices inputs;  // granted by an accepted first-stream request; else none
};

// What the replies of one pairing attempt are checked against.
struct ReplyExpectations {
  std::string_view localID;
  std::string_view localKey;  // this device's fingerprint
  ZYLLocalRole role = ZYLLocalRole::player;
  ZYLLocalInputDevices requestedInputs;
  bool firstStream = false;
};

// The checks exchange() makes of a reply object to the request `sent` (with
// the "targetKey" it went out with) on a connection where the peer
// presented `peerKey`: the reply answers the request, its state is one of
// the seven, a record describes this device as the peer sees it (and is
// there when the state is "accepted"), and granted inputs were asked for and
// are in the record. The result's `key` is `peerKey`. Throws the readers'
// failures and ZYLControlError::invalidResponse.
ExchangeResult checkedReply(const platform::Json& reply, const platform::Json& sent, std::string_view peerKey,
                            const ReplyExpectations& expected);

// The ten common members with a new random "requestId" and "nonce" (32
// lower-case hex each) on every call. Never fails.
platform::Json envelope(std::string_view command, std::string_view initiator, ZYLLocalRole role,
                        std::string_view target, std::string_view key);

// Connects (6 s, pinned to `pin` when given; another key fails the
// handshake), names the presented key as "targetKey", sends the envelope as
// one sorted line, reads one reply line (4 s, under 16384 bytes) and checks
// it against the request, its state, record and granted inputs.
//
// Throws CancellationError when `stop` is requested or the incoming stream
// is closed (checked before connecting, before sending and after the reply;
// never for a `cleanup` request, which must go out while its attempt is
// being cancelled), ZYLSecurityError::staleAuthorization when an incoming
// stream's host answers from another address, ZYLControlError
// invalidResponse for a reply that does not fit, and the failures of the
// connection, the line writer and the readers unchanged.
ExchangeResult exchange(platform::Json envelope, const std::optional<std::string>& pin, bool cleanup,
                        const RequestContext& context, std::stop_token stop = {});

}  // namespace ZYLLocalPairing
}  // namespace zyl::core
