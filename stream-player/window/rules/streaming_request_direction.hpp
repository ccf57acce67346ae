#pragma once
// Which of the five situations a streaming request view shows: this player
// connecting to a host, this player asking a host for its screen, this host
// asking a player to receive its stream, and the two incoming counterparts.
#include <string_view>

namespace zyl::player {

enum class StreamingRequestDirection { local, player, host, incomingHost, incomingPlayer };

// The texts before the lookup, and the peer kind ("Host" or "Player"),
// which is shown as it stands.
std::string_view streamingRequestTitle(StreamingRequestDirection direction);
std::string_view streamingRequestSubtitle(StreamingRequestDirection direction);
std::string_view streamingRequestPeerKind(StreamingRequestDirection direction);

}  // namespace zyl::player
