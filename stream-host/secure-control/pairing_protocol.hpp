#pragma once
// The host's side of the code pairing dialogue with a receiver (a
// television receiver app or a player): the receiver shows a four-character
// code, the user types it on the host, and both sides prove they know it
// through the pairing exchange, bound to both TLS keys and both device
// identifiers. A receiver that answers "paired" at once is pinned without an
// exchange. Success pins the receiver's device identifier and address in the
// trust store; nothing is stored otherwise.
//
// Dialogue, one compact JSON object per line (binary values standard
// Base64): the host's request {"product", "command": "pair", "deviceId",
// "deviceName"}; the answer {"deviceId", "status": "paired" (maybe with
// "accessCode") or "code_required"}; then twice {"data"} each way (or
// "status": "rate_limited" back), the host's proof {"data"}, and the result
// {"status": "paired", "data": the receiver's proof, maybe "accessCode"}.
//
// Blocking, one TLS connection per call, closed on every exit; run it off
// the main thread. The trust store's lock is taken only for the snapshot,
// the lookup and the final pin, not across the dialogue. The code and the
// proofs are never logged.
//
// Failures (ZYLSecureControlError unless said otherwise): pairingRejected
// (a refusing status, a code the library refuses, a failing exchange step,
// a proof that does not match); unavailable("Terlalu banyak percobaan
// pairing") when the receiver rate-limits a round; invalidResponse (no
// receiver key, an answer that is not an object, a "deviceId" that is not
// 1 to 128 characters, a missing, malformed or over-long "data", a line of
// 4,096 bytes or more, a NUL in an identifier); timeout; the library errors
// of ZYLPairingExchange; the trust store's identityChanged, accessRevoked and
// write failures; the network error of a failed handshake (also a key other
// than the one pinned at this address); platform::JsonError for a line that
// is not JSON; the host identity's error.
#include <cstdint>
#include <string>
#include <string_view>

#include "stream-host/secure-control/trust_store.hpp"

namespace zyl::host::ZYLPairingProtocol {

// Pairs with the receiver at `host` and `port` as this host (`hostID`,
// `hostName`) with the typed `code`, and returns the access code the
// receiver reported, or `code` when it reported none.
std::string pair(std::string_view host, std::uint16_t port, std::string_view hostID, std::string_view hostName,
                 std::string_view code, ZYLTrustStore& trustStore);

}  // namespace zyl::host::ZYLPairingProtocol
