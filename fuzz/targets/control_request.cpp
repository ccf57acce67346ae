// One line a player sends to the host's control port, read as the server
// reads it and answered by the host's local access handler over a host store
// that knows one player. The store lives on tmpfs for the whole run and is
// made afresh whenever an input revoked the pairing, so every input
// meets the same store. An answer is the handler's own reply to the
// sender, and one the server can write back.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/engine/network/host_control_server.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zyl::host;
using zyl::platform::Json;
namespace Wire = zyl::smart::DesktopWire;

const std::string kHostKey(64, 'a');
const std::string kPlayerKey(64, 'b');
const std::string kStrangerKey(64, 'c');

// The host store with one paired player ("player-1", key 'b', pair 1…,
// revision 2…, inputs 3 of 7).
class Store {
 public:
  Store() {
    char pattern[] = "/dev/shm/zyl-fuzz-control-XXXXXX";
    ZYL_FUZZ_CHECK(::mkdtemp(pattern) != nullptr);
    folder_ = pattern;
    renew();
  }
  ~Store() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  const std::shared_ptr<ZYLLocalStore>& store() const { return store_; }

  // Puts the store back as it started when the input changed it.
  void settle() {
    if (store_->find(kPlayerKey) != paired_) renew();
  }

 private:
  void renew() {
    std::error_code ignored;
    fs::remove_all(folder_ / "Desktop", ignored);
    store_ = std::make_shared<ZYLLocalStore>("host-1", kHostKey, "host", folder_ / "Desktop");
    const Json object = {{"version", 3},
                         {"id", "player-1"},
                         {"key", kPlayerKey},
                         {"name", "Ruang tamu"},
                         {"address", "10.0.0.7"},
                         {"platform", "linux"},
                         {"peerRole", "player"},
                         {"localRole", "host"},
                         {"pairId", std::string(32, '1')},
                         {"revision", std::string(32, '2')},
                         {"inputDevices", ZYLLocalInputFlags::json(3)},
                         {"autoJoin", false},
                         {"revoked", false},
                         {"remoteRevision", ""},
                         {"availableInputs", ZYLLocalInputFlags::json(7)},
                         {"epoch", store_->epoch()}};
    paired_ = store_->accept(ZYLLocalRecord::parse(object), "");
  }

  fs::path folder_;
  std::shared_ptr<ZYLLocalStore> store_;
  std::optional<ZYLLocalRecord> paired_;
};

ZYLLocalAccess::DesktopAnswer desktop(const Json& payload, const ZYLLocalRecord& record, const std::string&,
                                      int inputs) {
  ZYL_FUZZ_CHECK(payload.is_object() && record.key == kPlayerKey);
  return {Json{{"receiverId", record.id}}, inputs & 1};
}

void answer(Store& store, const Json& request, const std::string& key) {
  ZYLLocalAccess access(store.store(), [] { return 1000.0; });
  access.install({.available = [] { return 7; },
                  .changed = [] {},
                  .firstSource = [] { return std::string("generation-1"); },
                  .allowFirst = [](const ZYLLocalPending&, const ZYLLocalRecord&) {},
                  .cancelFirst = [](const std::string&) {}});
  Json reply;
  try {
    reply = access.handle(request, key, "10.0.0.7", desktop);
  } catch (const zyl::smart::ZYLSmartError&) {
    return;
  } catch (const Wire::Failure&) {
    return;
  } catch (const ZYLLocalInputFlags::ValidationError&) {
    return;
  }
  ZYL_FUZZ_CHECK(reply.is_object() && reply.value("product", "") == HostControlServer::kProduct);
  ZYL_FUZZ_CHECK(reply.value("initiatorKey", "") == key && reply.value("targetKey", "") == kHostKey);
  ZYL_FUZZ_CHECK(reply.value("requestId", Json()) == request.value("requestId", Json()));
  ZYL_FUZZ_CHECK(reply.value("nonce", Json()) == request.value("nonce", Json()));
  // Whatever the handler answers, the server can send.
  ZYL_FUZZ_CHECK(Wire::encode(reply, HostControlServer::kLineLimit).size() < HostControlServer::kLineLimit);
}

}  // namespace

ZYL_FUZZ_TARGET(control_request) {
  static Store store;
  zyl::fuzz::FuzzInput in(input);
  const std::uint8_t sender = in.u8();
  const auto line = in.rest();
  Json request;
  try {
    request = HostControlServer::request(line);
  } catch (const zyl::platform::JsonError&) {
    return;
  } catch (const ZYLSecureControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLSecureControlError::Case::invalidResponse);
    return;
  }
  ZYL_FUZZ_CHECK(request.is_object() && request.at("product") == HostControlServer::kProduct);
  const std::string& key = sender % 3 == 0 ? kPlayerKey : sender % 3 == 1 ? kStrangerKey : kHostKey;
  answer(store, request, key);
  // Only a revocation writes to the store. The line's command may be any JSON value.
  if (request.value("command", Json()) == "revokePairing") store.settle();
}
