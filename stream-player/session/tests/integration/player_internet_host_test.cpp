// Internet desktop sessions against the real host service in another
// process, inside a network namespace of the test's own: the backend
// stand-in behind HTTPS and the socket.io relay run there on loopback, the
// host peer registers its installation and runs its broker, and this test
// holds the player's installation and plays its coordinator.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base64.hpp"
#include "platform/json.hpp"
#include "smart-client/account/smart_account.hpp"
#include "smart-client/account/smart_http.hpp"
#include "smart-client/internet/smart_broker.hpp"
#include "smart-client/internet/tests/account_value.hpp"
#include "smart-client/library/tests/library_bundle.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-player/peer/player_peer_connection.hpp"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/backend/device_key.hpp"
#include "tests/support/backend/https_backend_server.hpp"
#include "tests/support/host_peer/host_peer_test.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"
#include "smart-bridge/contract/origins.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using Json = platform::Json;
using smart::ZYLSmartAccount;
using smart::test::accountValue;

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within = 30s) {
  const auto limit = std::chrono::steady_clock::now() + within;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

class PlayerInternetRealHostInNetns : public test::HostPeerTest {
 protected:
  // Runs `body` in a fresh namespace with the backend and the host peer's
  // internet route up there.
  void inNamespace(const std::function<void()>& body) {
    if (!std::filesystem::exists(ZYL_REAL_WEBRTC))
      GTEST_SKIP() << "libzyl_webrtc.so is not built (" << ZYL_REAL_WEBRTC << ")";
    smart::test::LibraryBundle bundle;
    bundle.install(smart::test::Library::webrtc, ZYL_REAL_WEBRTC,
                   std::filesystem::path(ZYL_REAL_RECEIPTS) / "sdk-manifest.json");
    bundle.install(smart::test::Library::signaling, ZYL_REAL_SIGNALING,
                   std::filesystem::path(ZYL_REAL_RECEIPTS) / "signaling-manifest.json");
    withHostPeer(
        [&] {
          standIn.emplace(std::string(internet::origin));
          server.emplace(*standIn);
          return std::vector<std::string>{"--engine", "real", "--local-engine", "smart", "--internet-backend",
                                          std::to_string(server->port()), "--internet-authority",
                                          server->clientOptions().authorityFile};
        },
        [&] {
          ASSERT_TRUE(ready.value("smart", false)) << "the host peer could not load the WebRTC library";
          const Json internet = awaitEvent("internet");
          ASSERT_TRUE(internet.contains("deviceId")) << "the host's internet route never came up";
          hostDevice = internet.at("deviceId");
          body();
        },
        [&] { release(); });
    server.reset();
    standIn.reset();
  }

  // This player's installation at the backend, its player device under
  // the key its TLS identity pins.
  void activate() {
    client.emplace(server->client());
    const auto tls = core::ZYLDeviceIdentity::internetRegistrationIdentity(PlayerPeerConnection::kPlayerNamespace);
    playerKey = std::make_shared<test::backend::DeviceKey>(tls.privateKey.get());
    hostAccount = account("host", "native-player-host", std::make_shared<test::backend::DeviceKey>());
    playerAccount = account("player", "player-native", playerKey);
    ZYLSmartAccount::link(*hostAccount, *playerAccount);
    std::promise<void> done;
    ZYLSmartAccount::activate(hostAccount, playerAccount, "Laptop", [&done](std::exception_ptr failure, Json) {
      if (failure)
        done.set_exception(failure);
      else
        done.set_value();
    });
    done.get_future().get();
    ASSERT_TRUE(eventually([&] { return accountValue(*playerAccount, {{"op", "refresh"}}).at("healthy") == true; }));
    playerDevice = accountValue(*playerAccount, {{"op", "snapshot"}}).at("device_id");
    broker = smart::ZYLSmartBroker::create(playerAccount, 0x10A);
  }

  // Pairs the player's device with the host's and waits until the player
  // lists the host as a native host.
  Json listedHost() {
    standIn->set_pairings(Json::array({{{"id", kPairing},
                                        {"target_id", hostDevice},
                                        {"requester_id", playerDevice},
                                        {"generation", 7},
                                        {"input_devices", 3},
                                        {"internet_enabled", true},
                                        {"revoked_at", nullptr}}}));
    Json listed;
    eventually([&] {
      const Json snapshot = accountValue(*playerAccount, {{"op", "refresh"}});
      for (const Json& device : snapshot.at("devices"))
        if (device.at("id") == hostDevice && device.contains("native_capabilities") &&
            device.at("native_capabilities").value("native_role", "") == "host")
          listed = device;
      return !listed.is_null();
    });
    return listed;
  }

  void release() {
    broker.reset();
    const std::weak_ptr<ZYLSmartAccount> host = hostAccount;
    const std::weak_ptr<ZYLSmartAccount> player = playerAccount;
    hostAccount.reset();
    playerAccount.reset();
    eventually([&] { return host.expired() && player.expired(); }, 10s);
  }

  std::shared_ptr<ZYLSmartAccount> account(const std::string& role, const std::string& nativeID,
                                            std::shared_ptr<const test::backend::DeviceKey> key) {
    return ZYLSmartAccount::create(
        role, folder.path() / "internet" / role / "device.json",
        {{"native_id", nativeID}, {"fingerprint", key->fingerprint()}, {"public_key", key->public_key()}},
        [key](std::span<const std::uint8_t> message) { return *platform::base64Decode(key->sign(message)); },
        [this](const Json& description) { return smart::ZYLSmartHTTP::request(description, *client); });
  }

  static constexpr const char* kPairing = "5d6e7f80-9a1b-4c2d-8e3f-4a5b6c7d8e9f";

  test::TempFolder folder;
  test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keys").string()};
  test::ScopedEnvironment config{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
  test::ScopedEnvironment data{"XDG_DATA_HOME", (folder.path() / "data").string()};
  test::ScopedEnvironment cache{"XDG_CACHE_HOME", (folder.path() / "cache").string()};
  std::optional<test::backend::BackendStandIn> standIn;
  std::optional<test::backend::HttpsBackendServer> server;
  std::optional<platform::HttpsClient> client;
  std::shared_ptr<const test::backend::DeviceKey> playerKey;
  std::shared_ptr<ZYLSmartAccount> hostAccount;
  std::shared_ptr<ZYLSmartAccount> playerAccount;
  std::shared_ptr<smart::ZYLSmartBroker> broker;
  std::string hostDevice;
  std::string playerDevice;
};

TEST_F(PlayerInternetRealHostInNetns, TheHostsRouteListsItsOwnIdentityToAPairedPlayer) {
  inNamespace([&] {
    // The host registered its device under the key its TLS identity pins.
    const auto device = standIn->device(hostDevice);
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->fingerprint, ready.at("hostKey"));
    activate();
    const Json host = listedHost();
    ASSERT_FALSE(host.is_null()) << "the player never listed the host";
    EXPECT_EQ(host.at("fingerprint"), ready.at("hostKey"));
    EXPECT_EQ(host.at("native_capabilities").value("native_id", ""), ready.at("hostId"));
  });
}

}  // namespace
}  // namespace zyl::player
