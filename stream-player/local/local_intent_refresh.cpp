#include "stream-player/local/local_intent_refresh.hpp"

#include <atomic>
#include <chrono>

#include "platform/this_platform.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-host/secure-control/local_access.hpp"

namespace zyl::player {

namespace wire = smart::DesktopWire;
using platform::Json;
using namespace std::chrono_literals;

namespace {

constexpr auto kRefreshTime = 6s;
constexpr std::size_t kLineLimit = 16'384;

}  // namespace

std::uint16_t localControlPort(std::string_view platform) { return platform == "android" ? 28001 : 48301; }

std::string localLabel(const std::string& hostName) {
  return hostName.empty() ? "ZYL Stream Player Linux" : hostName;
}

host::ZYLLocalRecord refreshLocalIntentPeer(const LocalIntentPeer& peer, host::ZYLLocalStore& store,
                                            const core::ZYLDeviceIdentity& identity,
                                            std::shared_ptr<core::ZYLTrustStore> tlsStore) {
  const host::ZYLLocalRecord& record = peer.record;
  const std::string binding = store.binding(record.id);

  // The transport reports every refused handshake alike; the flag keeps
  // the stale record apart.
  auto refused = std::make_shared<std::atomic<bool>>(false);
  auto pin = [&record, &store, refused](const std::string& presented) {
    if (presented != record.key || !store.current(record, 0)) {
      refused->store(true);
      throw core::ZYLSecurityError::staleAuthorization();
    }
  };
  std::shared_ptr<core::ZYLSecureConnection> connection;
  try {
    connection = core::ZYLSecureConnection::connect(peer.address, peer.port, identity, std::move(tlsStore),
                                                    core::ZYLPeerTrustPolicy::local(pin), kRefreshTime);
  } catch (...) {
    if (refused->load()) throw core::ZYLSecurityError::staleAuthorization();
    throw;
  }
  struct Close {
    std::shared_ptr<core::ZYLSecureConnection> connection;
    ~Close() { connection->close(); }
  } close{connection};

  Json envelope = host::ZYLLocalAccess::envelope("requestPairing", wire::nonce(), wire::nonce(), store.id(), "player",
                                                 record.id, record.key);
  envelope["label"] = peer.label;
  envelope["platform"] = platform::kThisPlatform;
  envelope["inputDevices"] = host::ZYLLocalInputFlags::json(peer.inputs);
  const std::string line = wire::encode(envelope, kLineLimit) + "\n";
  connection->send(platform::asBytes(line));

  const platform::Bytes received = connection->receiveLine(kLineLimit, kRefreshTime);
  const Json reply =
      wire::object(std::string_view(reinterpret_cast<const char*>(received.data()), received.size()), kLineLimit);
  smart::ZYLSmartJSON::checked(Json{{"op", "local_reply"},
                                    {"value", reply},
                                    {"request", envelope},
                                    {"initiatorKey", identity.fingerprint()},
                                    {"targetKey", record.key}});
  const auto state = reply.find("state");
  const auto granted = reply.find("record");
  if (state == reply.end() || *state != "accepted" || granted == reply.end() || !granted->is_object())
    throw smart::ZYLSmartError("request_ended", false, 0);
  const host::ZYLLocalRecord refreshed = host::ZYLLocalRecord::parse(*granted);
  if (refreshed.pairId != record.pairId) throw core::ZYLSecurityError::staleAuthorization();
  if ((peer.inputs & ~refreshed.inputDevices) != 0) throw smart::ZYLSmartError("scope_denied", false, 0);
  return store.remember(refreshed, record.id, record.key, record.name, peer.address, record.platform, binding);
}

}  // namespace zyl::player
