#include "smart-bridge/route/peer_readiness.hpp"

#include "smart-bridge/contract/contract_numbers.hpp"
#include "smart-bridge/records/validators.hpp"

namespace zyl::internet::pilot {

bool ready_native_peer(Role role, const Device& device) {
  const std::string& platform = device.platform;
  const bool desktop = platform == "windows" || platform == "android" || platform == "macos" || platform == "linux";
  // A phone or tablet only ever plays.
  if (!desktop && !(platform == "ios" && role == Role::host)) return false;
  if (device.native_role != (role == Role::host ? "player" : "host")) return false;
  if (device.transport_version != static_cast<std::int32_t>(contract::transport)) return false;
  if (!native_id(device.native_id) || !lower_hex(device.fingerprint, 64)) return false;
  return device.internet_allowed;
}

}  // namespace zyl::internet::pilot
