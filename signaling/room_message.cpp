/*
 * Vets one message from the room, condenses it to an id, a type and a digest, and uses the digest
 * to tell a repeat from an id reused for other content. Signaling::receive passes the result of
 * check_room_message to remember, whose answer decides whether the application sees the signal.
 * Nothing here locks, so a SeenMessages must stay on one thread, as the session's worker keeps it.
 */
#include "signaling/room_message.hpp"

#include <array>
#include <cstdint>
#include <limits>

#include "platform/secure_random.hpp"
#include "signaling/signal_document.hpp"
#include "smart-bridge/contract/engine_text.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/records/validators.hpp"

namespace zyl::internet::signaling {

using platform::Json;

namespace {

void require(bool condition) {
  if (!condition) throw Error(false);
}

bool positiveInteger(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() > 0;
  if (value.is_number_integer()) return value.get<std::int64_t>() > 0;
  return false;
}

}  // namespace

const std::string& own_endpoint(const pilot::Route& route) {
  return route.role == Role::host ? route.host.device_id : route.player.device_id;
}

const std::string& peer_endpoint(const pilot::Route& route) {
  return route.role == Role::host ? route.player.device_id : route.host.device_id;
}

RoomMessage check_room_message(const Json& message, const pilot::Route& route, std::int32_t transport_epoch) {
  require(message.is_object());
  require(message.at("roomId") == route.room_id);
  require(message.at("generation") == route.generation);
  require(message.at("fromEndpointId") == peer_endpoint(route));
  require(positiveInteger(message.at("sequence")));
  check_signal(message, transport_epoch);
  RoomMessage checked;
  checked.type = bounded(message, "type", 16);
  require(may_receive(checked.type, route.role));
  checked.id = bounded(message, "messageId", 128);
  // The digest leaves out "sequence", so a message resent under its old id with another sequence
  // still counts as a repeat.
  const Json content{{"payload", message.at("payload")}, {"type", checked.type}};
  checked.digest = public_digest(platform::writeJsonSorted(content));
  return checked;
}

bool remember(SeenMessages& seen, const RoomMessage& message) {
  const auto known = seen.digests.find(message.id);
  if (known != seen.digests.end()) {
    require(known->second == message.digest);
    return false;
  }
  seen.digests.emplace(message.id, message.digest);
  seen.order.push_back(message.id);
  // Both containers must hold the same ids. The 513th new id makes the order 513 long, so the
  // oldest leaves both; a repeat returned earlier and does not renew its age.
  if (seen.order.size() > kRememberedMessages) {
    seen.digests.erase(seen.order.front());
    seen.order.pop_front();
  }
  return true;
}

std::string new_message_id() {
  std::array<std::uint8_t, 16> bytes{};
  if (platform::fillRandom(bytes) != 0) throw Error(false);
  constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  id.reserve(36);
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    if (index == 4 || index == 6 || index == 8 || index == 10) id.push_back('-');
    // High half first: 0x3f gives "3f". The 32 digits and four dashes fill the 36 characters
    // reserved.
    id.push_back(kDigits[bytes[index] >> 4]);
    id.push_back(kDigits[bytes[index] & 0x0f]);
  }
  return id;
}

}  // namespace zyl::internet::signaling
