// One local access "desktop" line reaching a host invitation service that
// keeps one pair (receiver "tv-1") in a trust store on tmpfs. The input
// picks the presented key, the remote address and whether the envelope's
// "targetKey" is set to this host's key (generated per run), then gives the
// envelope. A reply goes only to the paired key from a dotted IPv4 address
// and answers the very request; anything else fails without one.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "platform/keychain.hpp"
#include "stream-core/device-services/host_invitation_service.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zyl::core;
using zyl::fuzz::FuzzInput;
using zyl::platform::Json;

const std::string kPeerKey(64, 'a');
const std::string kOtherKey(64, 'b');
constexpr std::string_view kAddresses[4] = {"192.168.1.20", "::1", "", "192.168.1"};

// The service and its store, made once per process and removed at exit.
class Host {
 public:
  Host() {
    char pattern[] = "/dev/shm/zyl-fuzz-invite-XXXXXX";
    ZYL_FUZZ_CHECK(::mkdtemp(pattern) != nullptr);
    root_ = pattern;
    ::setenv("ZYL_KEYCHAIN_DIR", (root_ / "keychain").c_str(), 1);
    identity_ = std::make_shared<const ZYLDeviceIdentity>("fuzz.host", zyl::platform::Keychain(root_ / "identity"));
    const auto store = ZYLTrustStore::create("fuzz.host");
    ZYLLocalTrustRecord record;
    record.id = "tv-1";
    record.key = kPeerKey;
    record.name = "Ruang Tamu";
    record.platform = "android";
    record.localRole = ZYLLocalRole::host;
    record.pairID = "00112233445566778899aabbccddeeff";
    record.revision = "ffeeddccbbaa99887766554433221100";
    record.epoch = store->authorizationEpoch();
    store->storeLocal(record, kPeerKey, store->localBinding(record.id, ZYLLocalRole::host));
    service_ = ZYLHostInvitationService::create(identity_, store, "host-studio", "Studio", "ABCD", true, 47000, 47001,
                                                true, ZYLDeviceCodecProfile{}, std::nullopt, {}, {}, {}, {});
  }
  ~Host() {
    service_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  ZYLHostInvitationService& service() { return *service_; }
  const std::string& key() const { return identity_->fingerprint(); }

 private:
  fs::path root_;
  std::shared_ptr<const ZYLDeviceIdentity> identity_;
  std::shared_ptr<ZYLHostInvitationService> service_;
};

}  // namespace

ZYL_FUZZ_TARGET(host_invitation_local) {
  static Host host;
  FuzzInput in(input);
  const bool paired = in.flag();
  const std::string_view address = kAddresses[in.u8() % 4];
  const bool bound = in.flag();
  const auto rest = in.rest();
  Json envelope;
  try {
    envelope = zyl::platform::parseJson(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
  } catch (const std::exception&) {
    return;
  }
  if (!envelope.is_object()) return;
  if (bound) envelope["targetKey"] = host.key();
  const std::string& key = paired ? kPeerKey : kOtherKey;

  std::string line;
  try {
    line = host.service().localInvite(envelope, key, address);
  } catch (const std::exception&) {
    return;
  }
  ZYL_FUZZ_CHECK(paired && address == "192.168.1.20");
  ZYL_FUZZ_CHECK(!line.empty() && line.back() == '\n' && line.size() < ZYLLocalWire::kMaximumLine);
  Json reply = zyl::platform::parseJson(std::string_view(line).substr(0, line.size() - 1));
  ZYL_FUZZ_CHECK(reply["initiatorKey"] == key && reply["state"] == "authorized");
  ZYL_FUZZ_CHECK(envelope["initiatorId"] == "tv-1" && reply["targetKey"] == host.key());
  Json& payload = reply["payload"];
  ZYL_FUZZ_CHECK(payload["requestId"] == envelope["streamIntent"] &&
                 payload["nonce"] == envelope["payload"]["nonce"]);
  // Never started: admission finds no listener, so nothing is ever admitted.
  const std::string status = payload["status"];
  ZYL_FUZZ_CHECK(status == "busy" || status == "cancelled");
}
