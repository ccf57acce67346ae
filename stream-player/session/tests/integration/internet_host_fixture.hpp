// Internet desktop sessions against the real host service in another
// process. The test's command runs it in a private network where the
// build's signaling host is loopback (private_signaling_host.sh): the
// backend stand-in behind HTTPS and the socket.io relay run there, the host
// peer registers its installation and runs its broker and coordinator, and
// the test holds the player's installation.
#pragma once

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
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base64.hpp"
#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "smart-bridge/contract/origins.hpp"
#include "smart-client/account/smart_account.hpp"
#include "smart-client/account/smart_http.hpp"
#include "smart-client/internet/tests/account_value.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-player/peer/player_peer_connection.hpp"
#include "stream-player/session/tests/integration/real_libraries.hpp"
#include "stream-player/session/tests/real_host_session_test.hpp"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/backend/device_key.hpp"
#include "tests/support/backend/grant_documents.hpp"
#include "tests/support/backend/https_backend_server.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/test_authority.hpp"

namespace zyl::test {

class InternetHostFixture : public RealHostSessionTest {
 protected:
  using Json = platform::Json;

  static constexpr std::size_t kRooms = 8;  // more accesses than a test makes
  static constexpr const char* kPairing = "5d6e7f80-9a1b-4c2d-8e3f-4a5b6c7d8e9f";
  static constexpr int kInputs = 3;  // mouse and keyboard

  // Runs `body` with the backend and the host peer's internet route up;
  // `extra` adds to the peer's arguments.
  void inNamespace(const std::vector<std::string>& extra, const std::function<void()>& body) {
    if (std::getenv("ZYL_PRIVATE_SIGNALING_HOST") == nullptr)
      GTEST_FAIL() << "run this through tests/support/private_signaling_host.sh: the relay must be at the build's "
                      "signaling host";
    if (!std::filesystem::exists(ZYL_REAL_WEBRTC))
      GTEST_SKIP() << "libzyl_webrtc.so is not built (" << ZYL_REAL_WEBRTC << ")";
    smart::test::LibraryBundle bundle;
    installRealLibraries(bundle);
    root.writePem(folder.path() / "roots.pem");
    std::filesystem::create_directories(folder.path() / "no-roots");
    withHostPeer(
        [&] {
          standIn.emplace(std::string(internet::origin));
          // Each access of the pair takes the next of the relay's rooms,
          // so that nothing one left unread reaches the next.
          standIn->bend_grant([rooms = std::make_shared<RoomsTaken>()](backend::GrantDocuments& documents) {
            const std::lock_guard guard(rooms->lock);
            const auto taken = rooms->byAccess.try_emplace(documents.access_request_id, rooms->byAccess.size());
            const std::size_t index = taken.first->second % kRooms;
            documents.room_id = roomID(index);
            documents.host_token = token("host", index);
            documents.player_token = token("player", index);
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

  // This player's installation at the backend: its player device, known to
  // hosts as `nativeID`, under the key its TLS identity pins.
  void activate(const std::string& nativeID) {
    client.emplace(server->client());
    const auto tls =
        core::ZYLDeviceIdentity::internetRegistrationIdentity(player::PlayerPeerConnection::kPlayerNamespace);
    playerKey = std::make_shared<backend::DeviceKey>(tls.privateKey.get());
    hostAccount = account("host", "native-player-host", std::make_shared<backend::DeviceKey>());
    playerAccount = account("player", nativeID, playerKey);
    smart::ZYLSmartAccount::link(*hostAccount, *playerAccount);
    std::promise<void> done;
    smart::ZYLSmartAccount::activate(hostAccount, playerAccount, "Laptop", [&done](std::exception_ptr failure, Json) {
      if (failure)
        done.set_exception(failure);
      else
        done.set_value();
    });
    done.get_future().get();
    ASSERT_TRUE(eventually([&] { return refreshed().at("healthy") == true; }));
    playerDevice = smart::test::accountValue(*playerAccount, {{"op", "snapshot"}}).at("device_id");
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
    Json snapshot;
    eventually([&] {
      snapshot = refreshed();
      for (const Json& device : snapshot.at("devices"))
        if (device.at("id") == hostDevice && device.contains("native_capabilities") &&
            device.at("native_capabilities").value("native_role", "") == "host")
          listed = device;
      return !listed.is_null();
    });
    if (listed.is_null()) ADD_FAILURE() << "the player's account lists " << snapshot.value("devices", Json()).dump();
    return listed;
  }

  // The relay both sides' signaling libraries reach at the build's
  // signaling host, holding this pair's room.
  void startRelay() {
    const backend::GrantDocuments grant(platform::wallNow());
    Json endpoints = Json::object();
    for (std::size_t index = 0; index < kRooms; ++index) {
      const Json own{{"roomId", roomID(index)}, {"generation", grant.generation}};
      endpoints[token("host", index)] = {{"endpoint", hostDevice}, {"peer", playerDevice}, {"room", own}};
      endpoints[token("player", index)] = {{"endpoint", playerDevice}, {"peer", hostDevice}, {"room", own}};
    }
    const Json room{{"room", {{"roomId", roomID(0)}, {"generation", grant.generation}}}, {"endpoints", endpoints}};
    std::ofstream(folder.path() / "room.json") << room.dump();
    root.issueServer({signalingHost()}).writePem(folder.path() / "relay.pem", folder.path() / "relay.key");
    relay.emplace("/usr/bin/env",
                  std::vector<std::string>{"node", ZYL_ROOM_SERVER, (folder.path() / "relay.pem").string(),
                                           (folder.path() / "relay.key").string(), "25000", "20000",
                                           (folder.path() / "room.json").string()},
                  std::map<std::string, std::string>{{"ROOM_PORT", "443"}});
    const auto listening = relay->readLine(std::chrono::seconds(20));
    ASSERT_TRUE(listening && *listening == "listening 443") << listening.value_or("(nothing)");
  }

  // Takes in the host peer's events that have come without waiting for them.
  void takeHostEvents() {
    while (const auto line = host->readLine(std::chrono::milliseconds(0))) {
      const Json event = Json::parse(*line, nullptr, false);
      if (event.is_object()) events.push_back(event);
    }
  }

  // The host peer's events and the relay's lines so far, for a failure's message.
  std::string hostProgress() {
    takeHostEvents();
    if (relay)
      while (const auto line = relay->readLine(std::chrono::milliseconds(5))) relayed.push_back(*line);
    std::vector<std::string> hostSide;
    for (const Json& event : events)
      hostSide.push_back(event.value("event", "") + " " + event.value("name", "") + " " + event.value("reason", "") +
                         event.value("state", "") + event.value("error", ""));
    return "host: " + testing::PrintToString(hostSide) + ", relay: " + testing::PrintToString(relayed);
  }

  // Lets go of what the test holds of the player's installation and the relay.
  void release() {
    releaseSessions();
    releasePlayer();
    const std::weak_ptr<smart::ZYLSmartAccount> hostWeak = hostAccount;
    const std::weak_ptr<smart::ZYLSmartAccount> playerWeak = playerAccount;
    hostAccount.reset();
    playerAccount.reset();
    eventually([&] { return hostWeak.expired() && playerWeak.expired(); }, std::chrono::seconds(10));
    relay.reset();
  }
  // What a test holds beyond the fixture's sessions, released first.
  virtual void releasePlayer() {}

  static bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within = std::chrono::seconds(30)) {
    const auto limit = std::chrono::steady_clock::now() + within;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  TestAuthority root{"Test Root"};
  ScopedEnvironment certFile{"SSL_CERT_FILE", (folder.path() / "roots.pem").string()};
  ScopedEnvironment certFolder{"SSL_CERT_DIR", (folder.path() / "no-roots").string()};
  std::optional<backend::BackendStandIn> standIn;
  std::optional<backend::HttpsBackendServer> server;
  std::optional<platform::HttpsClient> client;
  std::optional<ChildProcess> relay;
  std::shared_ptr<const backend::DeviceKey> playerKey;
  std::shared_ptr<smart::ZYLSmartAccount> hostAccount;
  std::shared_ptr<smart::ZYLSmartAccount> playerAccount;
  std::string hostDevice;
  std::string playerDevice;
  std::vector<std::string> relayed;

 private:
  // A player observes the backend only while someone browses its list.
  Json refreshed() { return smart::test::accountValue(*playerAccount, {{"op", "refresh"}, {"browsing", true}}); }

  struct RoomsTaken {
    std::mutex lock;
    std::map<std::string, std::size_t> byAccess;
  };

  // The relay's room `index`, a room id of the backend's form.
  static std::string roomID(std::size_t index) {
    std::string id = backend::GrantDocuments(platform::wallNow()).room_id;
    id.back() = static_cast<char>('A' + index);
    return id;
  }
  static std::string token(const std::string& side, std::size_t index) {
    return side + "-token-" + std::to_string(index) + ".relay.test";
  }

  // The signaling host of this build, without scheme.
  static std::string signalingHost() {
    const std::string origin(internet::signaling_origin);
    return origin.substr(origin.find("://") + 3);
  }

  std::shared_ptr<smart::ZYLSmartAccount> account(const std::string& role, const std::string& nativeID,
                                                  std::shared_ptr<const backend::DeviceKey> signer) {
    return smart::ZYLSmartAccount::create(
        role, folder.path() / "internet" / role / "device.json",
        {{"native_id", nativeID}, {"fingerprint", signer->fingerprint()}, {"public_key", signer->public_key()}},
        [signer](std::span<const std::uint8_t> message) { return *platform::base64Decode(signer->sign(message)); },
        [this](const Json& description) { return smart::ZYLSmartHTTP::request(description, *client); });
  }
};

}  // namespace zyl::test
