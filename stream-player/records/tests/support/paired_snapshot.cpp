/*
 * Builds the account snapshot by wrapping one live pairing per device in player "me"'s document.
 */
#include "stream-player/records/tests/support/paired_snapshot.hpp"

namespace zyl::test {

using platform::Json;

Json pairingWith(const std::string& hostID) {
  return Json{{"id", "pairing-" + hostID}, {"requester_id", "me"},     {"target_id", hostID},
              {"revoked_at", nullptr},     {"internet_enabled", true}, {"input_devices", 7}};
}

Json pairedWithEach(const std::vector<player::InternetDevice>& devices) {
  Json pairings = Json::array();
  // Pairings keep the order of the devices, and no devices give an empty array instead of null.
  for (const auto& device : devices) pairings.push_back(pairingWith(device.id));
  return Json{{"device_id", "me"}, {"pairings", std::move(pairings)}};
}

}  // namespace zyl::test
