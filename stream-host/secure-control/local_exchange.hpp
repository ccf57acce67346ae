#pragma once
// One round trip of the local access protocol that the host starts itself,
// toward a player on the local network: dial it over mutual TLS, stamp the
// player's real key into the envelope as "targetKey", send the envelope as
// one line, read one reply line, and have the smart engine check both.
//
// Blocks its caller for up to about 18 s (6 s each for the handshake, the
// send and the reply); call it off the main thread. The fence may be closed
// from any thread: it is consulted before dialling, after the handshake and
// before returning. Nothing is stored or retried; the connection is closed on
// every exit.
//
// Failures: smart::ZYLSmartError "request_ended" (fence closed before
// dialling or once the reply is in, or no local IPv4 route to `address`);
// ZYLSecureControlError::identityChanged (fence closed during the handshake,
// no peer key, or a key other than `pin`), timeout, invalidResponse (a reply
// line of 16,384 bytes or more), unavailable (port 0, peer closed); the
// network error of a failed handshake; the engine's envelope and reply
// checks, the 16,384-byte envelope limit and a reply that is not a JSON
// object with their own errors; the host identity's error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "smart-client/bridge/smart_fence.hpp"

namespace zyl::host {

// Sends `envelope` (a local access envelope; any "targetKey" in it is
// replaced) to the player at `address` (dotted IPv4) and `port`, whose key
// must equal `pin` when one is given, and returns the player's checked
// reply.
platform::Json ZYLLocalExchange(std::string_view address, std::uint16_t port, platform::Json envelope,
                                const std::optional<std::string>& pin, const smart::ZYLSmartFence& fence);

}  // namespace zyl::host
