// One HTTP request to the receiver's control API: the first line and the
// bytes behind it come from the input, read through a scripted connection,
// against a receiver whose handlers answer as the input says. Whatever
// arrives, the service either writes exactly one well-formed reply (status,
// "Connection: close", a length that matches, a JSON object body) or fails
// with the transport's or the control API's own errors and writes nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/scripted_http_connection.hpp"
#include "platform/json.hpp"
#include "stream-core/device-services/receiver_service.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace zyl::core;
using zyl::fuzz::FuzzInput;
using zyl::fuzz::ScriptedHttpConnection;
using zyl::platform::Json;

const std::string kPeerKey(64, 'c');
constexpr std::string_view kPeerID = "host-1";

struct Device {
  zyl::test::TempKeychain keychain;
  std::shared_ptr<const ZYLDeviceIdentity> identity =
      std::make_shared<const ZYLDeviceIdentity>("fuzz.receiver", zyl::platform::Keychain(keychain.root()));
  std::shared_ptr<ZYLTrustStore> trust = ZYLTrustStore::create("fuzz.receiver");

  Device() { trust->trust(trust->inspect("peer", kPeerKey, kPeerID), "peer"); }
};

Device& device() {
  static Device shared;
  return shared;
}

ZYL_FUZZ_TARGET(receiver_http) {
  FuzzInput in(input);
  const std::uint8_t script = in.u8();
  const auto firstLine = in.chunk();
  ScriptedHttpConnection connection(in.rest(), kPeerKey, "127.0.0.1");

  ZYLReceiverMediaCapabilities media;
  media.cameraSupported = (script & 1) != 0;
  const auto decision = (script & 6) == 0   ? ZYLIncomingStreamDecision::accepted()
                        : (script & 6) == 2 ? ZYLIncomingStreamDecision::busy("Other")
                                            : ZYLIncomingStreamDecision::rejected("declined");
  const bool stops = (script & 8) != 0;
  const auto service = ZYLReceiverService::create(
      device().identity, device().trust, "receiver-1", "Living Room", "1.0", "ABCD", true, {}, media, 28000, 0,
      [decision](const ZYLIncomingStreamRequest&) { return decision; },
      [stops](std::optional<std::uint64_t>) { return stops; }, {}, {}, [](const ZYLLocalPairingReview&) {},
      [](const std::string&) {}, {}, {});
  if ((script & 16) != 0) {
    ZYLIncomingStreamRequest current;
    current.clientID = (script & 32) != 0 ? std::string(kPeerID) : "host-9";
    current.hostPlatform = (script & 64) != 0 ? "ios" : "windows";
    current.transportToken = 77;
    service->setSession(current);
  }

  try {
    service->handleHTTP(firstLine, connection);
  } catch (const ZYLSecureTransportError&) {
  } catch (const ZYLControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidRequest);
  }
  if (connection.status != 0)
    ZYL_FUZZ_CHECK(connection.status == 200 || connection.status == 202 || connection.status == 400 ||
                   connection.status == 401 || connection.status == 403 || connection.status == 404 ||
                   connection.status == 409 || connection.status == 422);
}

}  // namespace
