#pragma once
// The pairing of an internet account's snapshot that lets a peer stream
// now: between this device (the snapshot's "device_id") and the peer, not
// revoked and open to the internet.
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "stream-player/window/rules/streaming_request_direction.hpp"

namespace zyl::player {

// The first such record for `peerID` in `direction`: a host's player
// (`host`) or a player's host (any other direction).
std::optional<platform::Json> livePairing(const platform::Json& snapshot, StreamingRequestDirection direction,
                                          const std::string& peerID);

}  // namespace zyl::player
