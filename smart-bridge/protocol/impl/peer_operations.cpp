#include "smart-bridge/protocol/impl/operations.hpp"
#include "smart-bridge/route/device_reader.hpp"
#include "smart-bridge/route/peer_readiness.hpp"

namespace zyl::protocol::services {

// Whether the application's peer device could be the other side of a native
// internet session for this device's role; any role but "host" is a player.
Json peer_ready(const Json& request) {
  const internet::Device peer = internet::pilot::device(request.at("peer"));
  const auto role = request.at("role").get<std::string>() == "host" ? internet::Role::host : internet::Role::player;
  return internet::pilot::ready_native_peer(role, peer);
}

}  // namespace zyl::protocol::services
