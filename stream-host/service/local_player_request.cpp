/*
 * Sends commands to a player, all under one request's id and nonce, and shapes the JSON on either
 * side. fresh() draws the two values, send() puts them in the envelope and runs one exchange, and
 * cancel() is a send() whose outcome is dropped.
 */
#include "stream-host/service/local_player_request.hpp"

#include <utility>

#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/local_exchange.hpp"

namespace zyl::host {

using platform::Json;

LocalPlayerRequest LocalPlayerRequest::fresh(LocalPlayer player, bool firstStream) {
  return LocalPlayerRequest(std::move(player), smart::DesktopWire::nonce(), smart::DesktopWire::nonce(), firstStream);
}

LocalPlayerRequest::LocalPlayerRequest(LocalPlayer player, std::string requestId, std::string nonce, bool firstStream)
    : player_(std::move(player)), requestId_(std::move(requestId)), nonce_(std::move(nonce)), firstStream_(firstStream) {}

Json LocalPlayerRequest::send(std::string_view command, const Json& members, const smart::ZYLSmartFence& fence) const {
  Json envelope =
      ZYLLocalAccess::envelope(command, requestId_, nonce_, player_.hostID, "host", player_.id, player_.key);
  // update() replaces equal keys, so a member named like an envelope field would take its place.
  // Members that are not an object add nothing.
  if (members.is_object()) envelope.update(members);
  return ZYLLocalExchange(player_.address, player_.port, std::move(envelope), player_.key, fence);
}

void LocalPlayerRequest::cancel() const noexcept {
  // An exception leaving a noexcept function would end the process, so everything is caught here,
  // a failure to build the envelope included.
  try {
    const smart::ZYLSmartFence open;
    send(firstStream_ ? "cancelFirstStream" : "cancelPairing", Json::object(), open);
  } catch (...) {
    // The player forgets the request at its own deadline anyway.
  }
}

std::string localReplyState(const Json& reply) {
  // find() on a reply that is not an object gives end(), so such a reply also reads as empty.
  const auto state = reply.find("state");
  return state != reply.end() && state->is_string() ? state->get<std::string>() : std::string();
}

Json localSourceMembers(const DesktopDisplayGeometry& source) {
  return Json{{"sourceId", "default"},
              {"sourceGeneration", source.generation()},
              {"sourceName", source.snapshot().at("name")},
              {"sourceWidth", source.width},
              {"sourceHeight", source.height}};
}

}  // namespace zyl::host
