/*
 * Wraps the targets that discovery computes in in_addr, without swapping bytes, in the order they
 * come.
 */
#include "stream-host/engine/network/lan_broadcast_addresses.hpp"

#include "stream-core/discovery/discovery_interfaces.hpp"

namespace zyl::host {

std::vector<in_addr> lanBroadcastAddresses() {
  std::vector<in_addr> addresses;
  for (const std::uint32_t target : core::broadcastTargets(core::interfaceAddresses())) addresses.push_back(in_addr{target});
  return addresses;
}

}  // namespace zyl::host
