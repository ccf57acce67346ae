// Datagrams anyone on the local network sends to the host's discovery port.
// Only a JSON object naming the player's product, "discover" and protocol
// version 3 is taken for a probe; whatever else it holds does not matter.
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/engine/network/discovery_responder.hpp"

ZYL_FUZZ_TARGET(discovery_probe) {
  const std::string_view datagram(reinterpret_cast<const char*>(input.data()), input.size());
  if (!zyl::host::DiscoveryResponder::isProbe(datagram)) return;
  const auto probe = zyl::platform::parseJson(datagram);
  ZYL_FUZZ_CHECK(probe.is_object());
  ZYL_FUZZ_CHECK(probe.at("product") == zyl::smart::DesktopWire::kReceiverProduct);
  ZYL_FUZZ_CHECK(probe.at("command") == "discover");
  ZYL_FUZZ_CHECK(probe.at("protocolVersion").is_number_integer() && probe.at("protocolVersion") == 3);
}
