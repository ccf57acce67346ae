// Room messages, one per line, as the server's "signaling:message" argument:
// converted from the socket.io value, then taken by the host's and the
// player's session of one fixed route. A refusal is the internal error or
// the JSON library's; a message taken once is a repeat the second time.
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "signaling/room_message.hpp"
#include "signaling/signal_document.hpp"
#include "signaling/sio_value.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "tests/support/backend/grant_documents.hpp"

namespace {

namespace signaling = zyl::internet::signaling;
using zyl::internet::Role;
using zyl::platform::Json;

// Splits the input into lines, converts each one and offers it to both the host's and the player's
// side of the route. take() checks a message against one side's route, then records it in that
// side's own memory of seen messages. The memories last for one input, so later lines meet what
// earlier lines left, while each input can be replayed alone.
constexpr std::int32_t kEpoch = 5;

zyl::internet::pilot::Route routeOf(Role role) {
  // A zero time instead of the current one keeps the clock from changing the route between runs.
  const zyl::test::backend::GrantDocuments documents(zyl::platform::WallTime{});
  zyl::internet::pilot::Route route;
  route.role = role;
  route.room_id = documents.room_id;
  route.generation = documents.generation;
  route.host.device_id = documents.account(Role::host).device_id;
  route.player.device_id = documents.account(Role::player).device_id;
  return route;
}

bool refusedProperly(const std::exception& refused) {
  return std::string_view(refused.what()) == "internet_backend";
}

void take(const Json& message, const zyl::internet::pilot::Route& route, signaling::SeenMessages& seen) {
  signaling::RoomMessage checked;
  try {
    checked = signaling::check_room_message(message, route, kEpoch);
  } catch (const zyl::internet::Error& refused) {
    ZYL_FUZZ_CHECK(refusedProperly(refused));
    return;
  } catch (const Json::exception&) {
    return;
  }
  ZYL_FUZZ_CHECK(message.at("fromEndpointId") == signaling::peer_endpoint(route));
  ZYL_FUZZ_CHECK(signaling::may_receive(checked.type, route.role));
  ZYL_FUZZ_CHECK(!checked.id.empty() && checked.id.size() <= 128);
  ZYL_FUZZ_CHECK(checked.digest.size() == 64);
  try {
    // The result is ignored because this line may itself repeat an earlier one; both outcomes are
    // valid here.
    signaling::remember(seen, checked);
  } catch (const zyl::internet::Error& conflict) {
    ZYL_FUZZ_CHECK(refusedProperly(conflict));
    return;
  }
  // By now the message is surely remembered, so a second call must report it as not new.
  ZYL_FUZZ_CHECK(!signaling::remember(seen, checked));
  ZYL_FUZZ_CHECK(seen.order.size() <= signaling::kRememberedMessages);
  // The two containers must grow and shrink together: an entry dropped from one but left in the
  // other would break this equality.
  ZYL_FUZZ_CHECK(seen.digests.size() == seen.order.size());
}

}  // namespace

ZYL_FUZZ_TARGET(signaling_room) {
  // The routes do not change and are built once, whereas the seen messages below start empty for
  // each input.
  static const auto host = routeOf(Role::host);
  static const auto player = routeOf(Role::player);
  signaling::SeenMessages hostSeen;
  signaling::SeenMessages playerSeen;
  std::string_view rest(reinterpret_cast<const char*>(input.data()), input.size());
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // For "a\nb" the first pass takes "a" and leaves "b"; the second finds no line feed, takes "b"
    // and ends the loop. A line feed at the very end adds no empty last line.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    Json message;
    try {
      message = signaling::from_sio(zyl::platform::parseJson(line));
    } catch (const zyl::internet::Error& refused) {
      ZYL_FUZZ_CHECK(refusedProperly(refused));
      continue;
    } catch (const zyl::platform::JsonError&) {
      continue;
    }
    // An accepted conversion must leave the value exactly as parsed, so the line is parsed again
    // for comparison.
    ZYL_FUZZ_CHECK(message == zyl::platform::parseJson(line));
    take(message, host, hostSeen);
    take(message, player, playerSeen);
  }
}
