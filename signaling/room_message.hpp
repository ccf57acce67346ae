#pragma once
// What a session does with one message of its room before delivering it:
// the room, generation and sender checks, the signal check, and the memory
// of recent message ids that keeps each message delivered once. Pure
// functions over the values given; any thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "platform/json.hpp"
#include "smart-bridge/route/route.hpp"

namespace zyl::internet::signaling {

// Message ids remembered, at most.
inline constexpr std::size_t kRememberedMessages = 512;

struct RoomMessage {
  std::string id;
  std::string type;
  // Lower-case hex SHA-256 of the compact {"payload", "type"}.
  std::string digest;
};

// This side's and the peer's endpoints of the route.
const std::string& own_endpoint(const pilot::Route& route);
const std::string& peer_endpoint(const pilot::Route& route);

// Throws internet::Error, or the JSON library's error, unless `message`
// comes from the route's peer in its room and generation, carries a
// positive integer "sequence" and an id, and holds a signal of
// `transport_epoch` this side may take.
RoomMessage check_room_message(const platform::Json& message, const pilot::Route& route,
                               std::int32_t transport_epoch);

// Remembered ids with their digests, and the order they came in.
struct SeenMessages {
  std::map<std::string, std::string> digests;
  std::deque<std::string> order;
};

// True for a message not seen before, now remembered (forgetting the oldest
// beyond kRememberedMessages); false for a repeat of one remembered.
// internet::Error for a remembered id with other content.
bool remember(SeenMessages& seen, const RoomMessage& message);

// 16 random bytes as lower-case hex in groups of 8-4-4-4-12. Throws when the
// random source fails.
std::string new_message_id();

}  // namespace zyl::internet::signaling
