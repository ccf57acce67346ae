// A datagram on the receiver's discovery port. Only the exact receiver probe
// is answered, with one compact JSON object and no line end, which this
// project's own discovery reader takes back as the same receiver.
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "stream-core/device-services/receiver_service.hpp"
#include "stream-core/discovery/discovery_datagrams.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace zyl::core;
using zyl::fuzz::FuzzInput;

// Builds two receiver services once per process and sends the input's datagram to one of them,
// picked by a flag read first. Both share one identity and one trust store and differ only in
// whether a local launch callback is set. Members initialise in declaration order, so the
// keychain, identity and trust store must stay above the two services that make() builds from
// them.
struct Receivers {
  zyl::test::TempKeychain keychain;
  std::shared_ptr<const ZYLDeviceIdentity> identity =
      std::make_shared<const ZYLDeviceIdentity>("fuzz.discovery", zyl::platform::Keychain(keychain.root()));
  std::shared_ptr<ZYLTrustStore> trust = ZYLTrustStore::create("fuzz.discovery");
  std::shared_ptr<ZYLReceiverService> television = make(false);
  std::shared_ptr<ZYLReceiverService> local = make(true);

  std::shared_ptr<ZYLReceiverService> make(bool acceptsLocal) {
    ZYLLocalPairingReceiver::Launch launch;
    // Without the flag the launch callback stays empty, and the last check expects that difference
    // to show up as localAccess in the reply.
    if (acceptsLocal) launch = [](const std::shared_ptr<ZYLLocalIncomingStream>&) {};
    return ZYLReceiverService::create(identity, trust, "receiver-1", "Living Room", "1.0", "ABCD", true, {}, {},
                                      28000, 0, {}, {}, {}, {}, [](const ZYLLocalPairingReview&) {},
                                      [](const std::string&) {}, std::move(launch), {});
  }
};

ZYL_FUZZ_TARGET(receiver_discovery) {
  static Receivers receivers;
  FuzzInput in(input);
  const bool acceptsLocal = in.flag();
  const auto rest = in.rest();
  const std::string_view datagram(reinterpret_cast<const char*>(rest.data()), rest.size());
  const auto& service = acceptsLocal ? receivers.local : receivers.television;
  const auto reply = service->discoveryResponse(datagram);
  // Checked in both directions: a probe with one extra byte must stay unanswered, just as the
  // exact probe must get a reply.
  ZYL_FUZZ_CHECK(reply.has_value() == (datagram == ZYLDiscovery::receiverProbe));
  if (!reply) return;
  ZYL_FUZZ_CHECK(reply->find('\n') == std::string::npos);
  ZYL_FUZZ_CHECK(zyl::platform::parseJson(*reply).is_object());
  const auto found = ZYLDiscoveredReceiver::parse(*reply, "192.0.2.5");
  // The id and port must match what make() passed in; the address is given to the parser
  // separately.
  ZYL_FUZZ_CHECK(found && found->id == "receiver-1" && found->controlPort == 28000 && found->localAccess == acceptsLocal);
}

}  // namespace
