// Host and player internet sessions over the real libzyl_webrtc and
// libzyl-signaling, with receipts the build wrote, loaded by an executable
// linked the way the application is, and the Node room server standing in
// for the signaling service. Runs in a private namespace (see
// private_signaling_host.sh) where the build's signaling host is loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "smart-client/internet/smart_internet_session.hpp"
#include "smart-client/internet/tests/broker_pair.hpp"
#include "smart-client/internet/tests/eventually.hpp"
#include "smart-client/library/tests/library_bundle.hpp"
#include "smart-bridge/contract/origins.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_authority.hpp"

namespace zyl::smart {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using test::BrokerPair;

constexpr const char* kHostToken = "host-token.relay.test";
constexpr const char* kPlayerToken = "player-token.relay.test";

// The signaling host of this build, without scheme.
std::string signalingHost() {
  const std::string origin(internet::signaling_origin);
  return origin.substr(origin.find("://") + 3);
}

// What the room server heard, one line each, read until `done` holds.
class RoomLog {
 public:
  explicit RoomLog(zyl::test::ChildProcess& server) : server_(server) {}
  bool until(const std::function<bool(const std::vector<std::string>&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done(lines) && std::chrono::steady_clock::now() < deadline) {
      if (auto line = server_.readLine(500ms)) lines.push_back(std::move(*line));
    }
    return done(lines);
  }
  static bool heard(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.starts_with(prefix); });
  }
  std::vector<std::string> lines;

 private:
  zyl::test::ChildProcess& server_;
};

TEST(InternetIntegration, BothSidesJoinAndRelayTheirNegotiationThroughTheRoom) {
  const zyl::test::TempFolder folder;
  const zyl::test::TestAuthority root("Test Root");
  root.writePem(folder.path() / "roots.pem");
  std::filesystem::create_directory(folder.path() / "none");
  const zyl::test::ScopedEnvironment certFile("SSL_CERT_FILE", (folder.path() / "roots.pem").string());
  const zyl::test::ScopedEnvironment certDir("SSL_CERT_DIR", (folder.path() / "none").string());
  test::LibraryBundle bundle;
  bundle.install(test::Library::webrtc, REAL_WEBRTC, std::filesystem::path(REAL_RECEIPTS) / "sdk-manifest.json");
  bundle.install(test::Library::signaling, REAL_SIGNALING,
                 std::filesystem::path(REAL_RECEIPTS) / "signaling-manifest.json");

  BrokerPair pair;
  pair.backend.bend_grant([](zyl::test::backend::GrantDocuments& documents) {
    documents.host_token = kHostToken;
    documents.player_token = kPlayerToken;
  });
  pair.readyToConnect();

  const zyl::test::backend::GrantDocuments defaults(platform::wallNow());
  const Json room{{"room", {{"roomId", defaults.room_id}, {"generation", 7}}},
                  {"endpoints",
                   {{kHostToken, {{"endpoint", pair.hostId}, {"peer", pair.playerId}}},
                    {kPlayerToken, {{"endpoint", pair.playerId}, {"peer", pair.hostId}}}}}};
  std::ofstream(folder.path() / "room.json") << room.dump();
  root.issueServer({signalingHost()}).writePem(folder.path() / "server.pem", folder.path() / "server.key");
  zyl::test::ChildProcess server("/usr/bin/env",
                                 {"node", ROOM_SERVER, (folder.path() / "server.pem").string(),
                                  (folder.path() / "server.key").string(), "25000", "20000",
                                  (folder.path() / "room.json").string()},
                                 {{"ROOM_PORT", "443"}});
  const auto listening = server.readLine(20s);
  ASSERT_TRUE(listening && *listening == "listening 443") << listening.value_or("(nothing)");

  const std::string id = pair.player->call({{"op", "connect"}, {"peer", pair.hostJson}, {"extras", 4}});
  std::vector<Json> hostEvents;
  ASSERT_TRUE(pair.drainUntil(*pair.host, hostEvents,
                              [&] { return BrokerPair::findEvent(hostEvents, id, "started") != nullptr; }));
  std::vector<std::string> hostNames;
  const auto record = [](std::mutex& lock, std::vector<std::string>& names) {
    return [&lock, &names](const Json& event) {
      const std::lock_guard hold(lock);
      names.push_back(event.value("event", "?") + (event.contains("reason") ? ":" + event.value("reason", "") : ""));
    };
  };
  std::mutex namesLock;
  std::vector<std::string> playerNames;
  const auto host = ZYLSmartInternetSession::create(pair.host->attempt(id), ZYLSmartOutputs{}, nullptr,
                                                    record(namesLock, hostNames), nullptr);
  const auto player = ZYLSmartInternetSession::create(pair.player->attempt(id), ZYLSmartOutputs{}, nullptr,
                                                      record(namesLock, playerNames), nullptr);

  // Both join; the player's offer reaches the host, whose answer reaches the
  // player: each acknowledges what it received. (With only loopback here the
  // peers gather no candidates, and this library emits no "ready" yet, so
  // the sessions go no further.)
  RoomLog log(server);
  const auto negotiated = [&](const std::vector<std::string>& lines) {
    return RoomLog::heard(lines, "join " + pair.hostId) && RoomLog::heard(lines, "join " + pair.playerId) &&
           RoomLog::heard(lines, "send " + pair.playerId + " offer ") &&
           RoomLog::heard(lines, "ack " + pair.hostId + " ") &&
           RoomLog::heard(lines, "send " + pair.hostId + " answer ") &&
           RoomLog::heard(lines, "ack " + pair.playerId + " ");
  };
  EXPECT_TRUE(log.until(negotiated)) << ::testing::PrintToString(log.lines);
  {
    const std::lock_guard hold(namesLock);
    for (const auto* names : {&hostNames, &playerNames})
      for (const auto& name : *names) EXPECT_FALSE(name.starts_with("closed")) << name;
  }

  player->close();
  host->close();
  EXPECT_TRUE(log.until([&](const std::vector<std::string>& lines) {
    return RoomLog::heard(lines, "disconnect " + pair.hostId) && RoomLog::heard(lines, "disconnect " + pair.playerId);
  }));
}

}  // namespace
}  // namespace zyl::smart
