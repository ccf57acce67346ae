// Internet desktop sessions against the real host service in another
// process. The test's command runs it in a private network where the
// build's signaling host is loopback (private_signaling_host.sh): the
// backend stand-in behind HTTPS and the socket.io relay run there, the host
// peer registers its installation and runs its broker and coordinator, and
// this test holds the player's installation and plays its coordinator.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base64.hpp"
#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "platform/main_task.hpp"
#include "smart-bridge/contract/origins.hpp"
#include "smart-client/account/smart_account.hpp"
#include "smart-client/account/smart_http.hpp"
#include "smart-client/internet/smart_broker.hpp"
#include "smart-client/internet/tests/account_value.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-player/peer/player_peer_connection.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/session/extension_features.hpp"
#include "stream-player/session/tests/integration/real_libraries.hpp"
#include "stream-player/session/tests/real_host_session_test.hpp"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/backend/device_key.hpp"
#include "tests/support/backend/grant_documents.hpp"
#include "tests/support/backend/https_backend_server.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/test_authority.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using Json = platform::Json;
using Record = DesktopSessions::Record;
using smart::ZYLSmartAccount;
using smart::test::accountValue;

constexpr const char* kHostToken = "host-token.relay.test";
constexpr const char* kPlayerToken = "player-token.relay.test";
constexpr const char* kPlayerNativeID = "player-native";
constexpr int kInputs = 3;  // mouse and keyboard

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within = 30s) {
  const auto limit = std::chrono::steady_clock::now() + within;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The signaling host of this build, without scheme.
std::string signalingHost() {
  const std::string origin(internet::signaling_origin);
  return origin.substr(origin.find("://") + 3);
}

using test::loggedKeys;

class PlayerInternetRealHostInNetns : public test::RealHostSessionTest {
 protected:
  // Runs `body` with the backend and the host peer's internet route up;
  // `extra` adds to the peer's arguments.
  void inNamespace(const std::vector<std::string>& extra, const std::function<void()>& body) {
    if (std::getenv("ZYL_PRIVATE_SIGNALING_HOST") == nullptr)
      GTEST_FAIL() << "run this through tests/support/private_signaling_host.sh: the relay must be at the build's "
                      "signaling host";
    if (!std::filesystem::exists(ZYL_REAL_WEBRTC))
      GTEST_SKIP() << "libzyl_webrtc.so is not built (" << ZYL_REAL_WEBRTC << ")";
    smart::test::LibraryBundle bundle;
    test::installRealLibraries(bundle);
    root.writePem(folder.path() / "roots.pem");
    std::filesystem::create_directories(folder.path() / "no-roots");
    withHostPeer(
        [&] {
          standIn.emplace(std::string(internet::origin));
          // The relay holds one room with these tokens.
          standIn->bend_grant([](test::backend::GrantDocuments& documents) {
            documents.room_id = test::backend::GrantDocuments(documents.now).room_id;
            documents.host_token = kHostToken;
            documents.player_token = kPlayerToken;
          });
          server.emplace(*standIn);
          std::vector<std::string> arguments{"--engine", "real", "--local-engine", "smart", "--codecs", "proven", "--internet-backend",
                                             std::to_string(server->port()), "--internet-authority",
                                             server->clientOptions().authorityFile};
          arguments.insert(arguments.end(), extra.begin(), extra.end());
          return arguments;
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
    playerAccount = account("player", kPlayerNativeID, playerKey);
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
                                        {"input_devices", kInputs},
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

  // The relay both sides' signaling libraries reach at the build's
  // signaling host, holding this pair's room.
  void startRelay() {
    const test::backend::GrantDocuments grant(platform::wallNow());
    const Json room{{"room", {{"roomId", grant.room_id}, {"generation", grant.generation}}},
                    {"endpoints",
                     {{kHostToken, {{"endpoint", hostDevice}, {"peer", playerDevice}}},
                      {kPlayerToken, {{"endpoint", playerDevice}, {"peer", hostDevice}}}}}};
    std::ofstream(folder.path() / "room.json") << room.dump();
    root.issueServer({signalingHost()}).writePem(folder.path() / "relay.pem", folder.path() / "relay.key");
    relay.emplace("/usr/bin/env",
                  std::vector<std::string>{"node", ZYL_ROOM_SERVER, (folder.path() / "relay.pem").string(),
                                           (folder.path() / "relay.key").string(), "25000", "20000",
                                           (folder.path() / "room.json").string()},
                  std::map<std::string, std::string>{{"ROOM_PORT", "443"}});
    const auto listening = relay->readLine(20s);
    ASSERT_TRUE(listening && *listening == "listening 443") << listening.value_or("(nothing)");
  }

  // The player's account as the sessions read it: connected, refreshed
  // now, listing `peer`.
  static std::shared_ptr<InternetClient> accountOf(const InternetDevice& peer) {
    auto made = InternetClient::create(InternetRole::player, platform::UserDefaults("player-internet-host-test"), {},
                                       false);
    made->publishStatusForTest(InternetStatus::connected);
    made->setCheckedForTest(platform::uptimeSeconds());
    made->publishDevicesForTest({peer});
    return made;
  }

  // Plays the player's coordinator: hands what the broker reported for
  // `access` to the sessions, as the app's coordinator does.
  void coordinate(const InternetDevice& peer) {
    while (const auto line = host->readLine(5ms)) {
      const Json event = Json::parse(*line, nullptr, false);
      if (event.is_object()) events.push_back(event);
    }
    const Json entries = broker->call({{"op", "events"}});
    for (const Json& entry : entries) {
      if (entry.value("access", "") != access) continue;
      const Json& event = entry.at("event");
      const std::string name = event.value("event", "");
      brokerEvents.push_back(name);
      try {
        if (name == "started") {
          sessions->requestInternet(peer, broker->attempt(access), broker, accountOf(peer),
                                    std::make_shared<core::ZYLDeviceIdentity>(PlayerPeerConnection::kPlayerNamespace),
                                    core::ZYLTrustStore::create(std::string(PlayerPeerConnection::kPlayerNamespace)),
                                    kPlayerNativeID, PlayerStreamingPreferences{}, kInputs, std::nullopt);
        } else if (name == "binding_offer") {
          offers.push_back(noted(sessions->offerInternet(access, event.at("descriptor")), name, refusals));
        } else if (name == "active") {
          sessions->bindInternet(access, event.at("transcript"));
        } else if (name == "closed") {
          sessions->internetEnded(access);
        }
      } catch (const std::exception& error) {
        refusals.push_back(name + ": " + error.what());
      }
    }
  }

  // Connects to the listed host and runs the session to its first decoded
  // picture, its user approving the request.
  Record firstFrame(const Json& listed) {
    const InternetDevice peer = InternetDevice::decode(listed);
    EXPECT_TRUE(eventually([&] { return broker->call({{"op", "supported"}}) == true; }))
        << "the player's broker never became supported";
    sessions = test::realSessions(28016, changes, endings, readies);
    access = broker->call({{"op", "connect"}, {"peer", listed}, {"extras", 4}}).get<std::string>();
    key = "internet:" + peer.id;
    const auto going = [&] { return endings.empty() && refusals.empty(); };
    EXPECT_TRUE(pump([&] {
      coordinate(peer);
      return sessions->context(key) != nullptr || !going();
    })) << "the access request never started";
    if (sessions->context(key) == nullptr) {
      ADD_FAILURE() << "no session; " << progress();
      return nullptr;
    }
    // The host's user approves the request the preflight submitted.
    const Json asked = awaitEvent("desktopRequest");
    EXPECT_EQ(asked.value("inputs", -1), kInputs) << "no desktop request reached the host; " << progress();
    if (asked.empty()) return nullptr;
    host->write("approve\n");
    const bool shown = pump([&] {
      coordinate(peer);
      return !readies.empty() || !going();
    }, 60s);
    EXPECT_TRUE(shown) << "no picture within 60 s; " << progress();
    EXPECT_TRUE(endings.empty()) << "the session ended " << testing::PrintToString(endings);
    EXPECT_TRUE(refusals.empty()) << testing::PrintToString(refusals);
    if (readies.empty()) return nullptr;
    return sessions->context(key);
  }

  // Where the session got to, for a failure's message.
  std::string progress() {
    while (const auto line = relay->readLine(5ms)) relayed.push_back(*line);
    std::vector<std::string> hostSide;
    for (const Json& event : events)
      hostSide.push_back(event.value("event", "") + " " + event.value("name", "") + " " + event.value("reason", "") +
                     event.value("error", ""));
    return "player's broker: " + testing::PrintToString(brokerEvents) + ", host: " + testing::PrintToString(hostSide) +
           ", relay: " + testing::PrintToString(relayed) + ", statuses: " + testing::PrintToString(changes) +
           ", refused: " + testing::PrintToString(refusals);
  }

  void release() {
    releaseSessions();
    offers.clear();
    broker.reset();
    const std::weak_ptr<ZYLSmartAccount> hostWeak = hostAccount;
    const std::weak_ptr<ZYLSmartAccount> playerWeak = playerAccount;
    hostAccount.reset();
    playerAccount.reset();
    eventually([&] { return hostWeak.expired() && playerWeak.expired(); }, 10s);
    relay.reset();
  }

  std::shared_ptr<ZYLSmartAccount> account(const std::string& role, const std::string& nativeID,
                                            std::shared_ptr<const test::backend::DeviceKey> signer) {
    return ZYLSmartAccount::create(
        role, folder.path() / "internet" / role / "device.json",
        {{"native_id", nativeID}, {"fingerprint", signer->fingerprint()}, {"public_key", signer->public_key()}},
        [signer](std::span<const std::uint8_t> message) { return *platform::base64Decode(signer->sign(message)); },
        [this](const Json& description) { return smart::ZYLSmartHTTP::request(description, *client); });
  }

  static platform::MainTask<> noted(platform::MainTask<> task, std::string name, std::vector<std::string>& failures) {
    try {
      co_await task;
    } catch (const std::exception& error) {
      failures.push_back(name + ": " + error.what());
    }
  }

  static constexpr const char* kPairing = "5d6e7f80-9a1b-4c2d-8e3f-4a5b6c7d8e9f";

  test::TestAuthority root{"Test Root"};
  test::ScopedEnvironment certFile{"SSL_CERT_FILE", (folder.path() / "roots.pem").string()};
  test::ScopedEnvironment certFolder{"SSL_CERT_DIR", (folder.path() / "no-roots").string()};
  std::optional<test::backend::BackendStandIn> standIn;
  std::optional<test::backend::HttpsBackendServer> server;
  std::optional<platform::HttpsClient> client;
  std::optional<test::ChildProcess> relay;
  std::shared_ptr<const test::backend::DeviceKey> playerKey;
  std::shared_ptr<ZYLSmartAccount> hostAccount;
  std::shared_ptr<ZYLSmartAccount> playerAccount;
  std::shared_ptr<smart::ZYLSmartBroker> broker;
  std::string hostDevice;
  std::string playerDevice;
  std::string access;
  std::string key;
  std::vector<std::string> brokerEvents;
  std::vector<std::string> relayed;
  std::vector<std::string> refusals;
  std::vector<platform::MainTask<>> offers;
  std::vector<std::string> changes;
  std::vector<std::pair<std::string, std::string>> endings;
  std::vector<std::string> readies;
};

TEST_F(PlayerInternetRealHostInNetns, TheHostsRouteListsItsOwnIdentityToAPairedPlayer) {
  inNamespace({}, [&] {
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

TEST_F(PlayerInternetRealHostInNetns, AnApprovedSessionShowsPicturesTakesInputAndAStopEndsTheAccess) {
  const auto log = folder.path() / "input.jsonl";
  inNamespace({"--input-log", log.string()}, [&] {
    activate();
    const Json listed = listedHost();
    ASSERT_FALSE(listed.is_null()) << "the player never listed the host";
    startRelay();
    const Record record = firstFrame(listed);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(readies, std::vector<std::string>{ready.at("source").value("name", "Display")});
    EXPECT_GE(framesShown(record, 5, 10s), 5U) << "pictures stopped after the first";

    // Input goes over the session's "extension" stream.
    const auto extensions = capturedOverSession(record);
    ASSERT_NE(extensions, nullptr);
    for (int scan = 16; scan < 19; ++scan) {
      extensions->input(test::keyRecord(scan, true));
      extensions->input(test::keyRecord(scan, false));
    }
    ASSERT_TRUE(pump([&] { return loggedKeys(log).size() >= 6; })) << "the keys never reached the host";
    // Q, W and E typed in order.
    EXPECT_EQ(loggedKeys(log),
              (std::vector<std::pair<int, bool>>{{12, true}, {12, false}, {13, true}, {13, false}, {14, true},
                                                 {14, false}}));

    // The stop ends the session on the host's word and the access at the broker.
    const InternetDevice peer = InternetDevice::decode(listed);
    sessions->stop(key);
    ASSERT_TRUE(pump([&] {
      coordinate(peer);
      return !endings.empty();
    })) << "the stop was never confirmed; " << progress();
    EXPECT_EQ(endings, (std::vector<std::pair<std::string, std::string>>{{key, "stopped"}}));
    EXPECT_EQ(sessions->context(key), nullptr);
    EXPECT_TRUE(pump([&] {
      coordinate(peer);
      const auto request = standIn->access_request(access);
      return request && request->state == "ended";
    })) << "the access request did not end at the broker";
    EXPECT_TRUE(refusals.empty()) << testing::PrintToString(refusals);
  });
}

}  // namespace
}  // namespace zyl::player
