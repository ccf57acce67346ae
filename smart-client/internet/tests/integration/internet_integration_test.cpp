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
#include <thread>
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

// Each token goes both into the backend's grant and into the room file, where the server looks up
// the endpoint it belongs to. The two places must agree.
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
  // Lines stay in `lines` between calls, so a condition met by earlier output returns without
  // reading. `done` therefore has to judge the whole list, not just the newest line.
  bool until(const std::function<bool(const std::vector<std::string>&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done(lines) && std::chrono::steady_clock::now() < deadline) {
      // A read that times out adds nothing and the loop goes round again. The short timeout keeps
      // a silent server from holding the loop much past its deadline.
      if (auto line = server_.readLine(500ms)) lines.push_back(std::move(*line));
    }
    return done(lines);
  }
  // Compares beginnings only. Callers end an id with a space where more text follows, which keeps
  // one id from matching a longer one.
  static bool heard(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.starts_with(prefix); });
  }
  std::vector<std::string> lines;

 private:
  zyl::test::ChildProcess& server_;
};

// A session keeps itself until closed: a failed assertion must close it too.
struct ClosedAtEnd {
  // Runs on every way out of the test, also after the explicit closes at its end, so closing twice
  // has to be harmless.
  ~ClosedAtEnd() {
    player->close();
    host->close();
  }
  std::shared_ptr<ZYLSmartInternetSession> host;
  std::shared_ptr<ZYLSmartInternetSession> player;
};

// The names of the events a session reported ("closed:<reason>" for a close).
class EventNames {
 public:
  // The handler keeps a plain pointer to this object, so the object must outlive every event of
  // the session it is given to.
  ZYLSmartInternetSession::EventHandler handler() {
    return [this](const Json& event) {
      const std::lock_guard hold(lock_);
      // {"event":"closed","reason":"x"} is kept as "closed:x"; an event without a reason keeps its
      // bare name, and one without a name becomes "?".
      names_.push_back(event.value("event", "?") + (event.contains("reason") ? ":" + event.value("reason", "") : ""));
    };
  }
  // Matching the beginning lets "closed" find a close with any reason, while "ready" is not met by
  // "media_ready".
  bool has(const std::string& prefix) const {
    const std::lock_guard hold(lock_);
    return std::any_of(names_.begin(), names_.end(), [&](const auto& name) { return name.starts_with(prefix); });
  }
  // The real transport can take a while to come up under load.
  bool waitFor(const std::string& name) const {
    // The lock is taken anew for each look, so the session's threads can add names between polls.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!has(name) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return has(name);
  }
  std::string text() const {
    const std::lock_guard hold(lock_);
    return ::testing::PrintToString(names_);
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> names_;
};

// Walks one connection from request to close, in the order the sides depend on: room and server
// first, then the attempts, the negotiation, the binding and the media.
TEST(InternetIntegration, BothSidesNegotiateThroughTheRoomBindAndReachMediaReady) {
  const zyl::test::TempFolder folder;
  const zyl::test::TestAuthority root("Test Root");
  root.writePem(folder.path() / "roots.pem");
  std::filesystem::create_directory(folder.path() / "none");
  // Makes the test root the trusted one, and the empty folder below keeps the machine's own
  // certificates out. Both are set before any session connects, and they are restored when the
  // test ends.
  const zyl::test::ScopedEnvironment certFile("SSL_CERT_FILE", (folder.path() / "roots.pem").string());
  const zyl::test::ScopedEnvironment certDir("SSL_CERT_DIR", (folder.path() / "none").string());
  test::LibraryBundle bundle;
  // The bundle gets the real libraries together with their manifests, before the sessions are
  // created.
  bundle.install(test::Library::webrtc, REAL_WEBRTC, std::filesystem::path(REAL_RECEIPTS) / "sdk-manifest.json");
  bundle.install(test::Library::signaling, REAL_SIGNALING,
                 std::filesystem::path(REAL_RECEIPTS) / "signaling-manifest.json");

  BrokerPair pair;
  // The room server holds one room with these tokens.
  pair.backend.bend_grant([](zyl::test::backend::GrantDocuments& documents) {
    // Uses the room id of unmodified grant documents, which is also the one written to room.json
    // below.
    documents.room_id = zyl::test::backend::GrantDocuments(documents.now).room_id;
    documents.host_token = kHostToken;
    documents.player_token = kPlayerToken;
  });
  pair.readyToConnect();

  const zyl::test::backend::GrantDocuments defaults(platform::wallNow());
  // Generation 7 is that of the pairing. The endpoint table is keyed by token and names the device
  // and its peer, so the two entries mirror each other.
  const Json room{{"room", {{"roomId", defaults.room_id}, {"generation", 7}}},
                  {"endpoints",
                   {{kHostToken, {{"endpoint", pair.hostId}, {"peer", pair.playerId}}},
                    {kPlayerToken, {{"endpoint", pair.playerId}, {"peer", pair.hostId}}}}}};
  // The stream is a temporary, so the file is flushed and closed by the end of this statement,
  // before the server is started with its path.
  std::ofstream(folder.path() / "room.json") << room.dump();
  // The certificate has to name the signaling host, because the client checks it against the host
  // it connects to.
  root.issueServer({signalingHost()}).writePem(folder.path() / "server.pem", folder.path() / "server.key");
  zyl::test::ChildProcess server("/usr/bin/env",
                                 {"node", ROOM_SERVER, (folder.path() / "server.pem").string(),
                                  (folder.path() / "server.key").string(), "25000", "20000",
                                  (folder.path() / "room.json").string()},
                                 {{"ROOM_PORT", "443"}});
  // Nothing may connect before the server listens. Reading this line here also keeps it out of the
  // RoomLog made later.
  const auto listening = server.readLine(20s);
  ASSERT_TRUE(listening && *listening == "listening 443") << listening.value_or("(nothing)");

  // The reply is the access id under which both brokers know this connection.
  const std::string id = pair.player->call({{"op", "connect"}, {"peer", pair.hostJson}, {"extras", 4}});
  std::vector<Json> hostEvents;
  // The host hears of the request on its own time, and asking a broker for an attempt it does not
  // know is an error, so its "started" event is awaited first.
  ASSERT_TRUE(pair.drainUntil(*pair.host, hostEvents,
                              [&] { return BrokerPair::findEvent(hostEvents, id, "started") != nullptr; }));
  // Declared before the sessions and closeBoth, so that these are destroyed later than both and
  // can still take events during the close.
  EventNames hostNames;
  EventNames playerNames;
  const auto hostAttempt = pair.host->attempt(id);
  const auto playerAttempt = pair.player->attempt(id);
  const auto host =
      ZYLSmartInternetSession::create(hostAttempt, ZYLSmartOutputs{}, nullptr, hostNames.handler(), nullptr);
  const auto player =
      ZYLSmartInternetSession::create(playerAttempt, ZYLSmartOutputs{}, nullptr, playerNames.handler(), nullptr);
  const ClosedAtEnd closeBoth{host, player};

  // Both join; the player's offer reaches the host, whose answer reaches the
  // player: each acknowledges what it received.
  RoomLog log(server);
  // Looks for the presence of each line, not for their order.
  const auto negotiated = [&](const std::vector<std::string>& lines) {
    return RoomLog::heard(lines, "join " + pair.hostId) && RoomLog::heard(lines, "join " + pair.playerId) &&
           RoomLog::heard(lines, "send " + pair.playerId + " offer ") &&
           RoomLog::heard(lines, "ack " + pair.hostId + " ") &&
           RoomLog::heard(lines, "send " + pair.hostId + " answer ") &&
           RoomLog::heard(lines, "ack " + pair.playerId + " ");
  };
  EXPECT_TRUE(log.until(negotiated)) << ::testing::PrintToString(log.lines);

  // Candidates crossed too: the transport comes up and each library names
  // both certificate digests, which reach both attempts.
  ASSERT_TRUE(hostNames.waitFor("ready")) << "host: " << hostNames.text() << ", player: " << playerNames.text()
                                          << ", room: " << ::testing::PrintToString(log.lines);
  ASSERT_TRUE(playerNames.waitFor("ready")) << "player: " << playerNames.text();
  EXPECT_TRUE(log.until([&](const std::vector<std::string>& lines) {
    return RoomLog::heard(lines, "send " + pair.hostId + " candidate ") &&
           RoomLog::heard(lines, "send " + pair.playerId + " candidate ");
  })) << ::testing::PrintToString(log.lines);
  // Both attempts must hold the same transport facts, since the host's copy goes into the grant
  // that each side attests.
  const Json hostRtc = hostAttempt->call({{"op", "snapshot"}}).at("rtc");
  EXPECT_EQ(playerAttempt->call({{"op", "snapshot"}}).at("rtc"), hostRtc);

  // The host commits the binding, the player activates the descriptor, and
  // each side binds its session to the transcript its broker reported.
  const Json media = zyl::test::backend::GrantDocuments(platform::wallNow()).binding().at("media");
  // The host attests without a descriptor, as none exists until its binding is committed.
  Json binding = hostAttempt->call({{"op", "attest"},
                                    {"grant", zyl::test::backend::GrantDocuments::desktop_grant(hostRtc)},
                                    {"media", media},
                                    {"descriptor", nullptr}});
  // The attested binding lacks the identities of the two devices, so they are merged in before the
  // commit.
  binding.update(pair.bindingIdentity(id));
  EXPECT_EQ(pair.host->call({{"op", "commit"}, {"access", id}, {"binding", binding}}), Json::object());
  std::vector<Json> playerEvents;
  ASSERT_TRUE(pair.drainUntil(*pair.player, playerEvents,
                              [&] { return BrokerPair::findEvent(playerEvents, id, "binding_offer") != nullptr; }));
  // Copied out of the event, because draining more into playerEvents below may move its entries.
  const Json descriptor = BrokerPair::findEvent(playerEvents, id, "binding_offer")->at("event").at("descriptor");
  // The player attests the same grant and media as the host, this time against the descriptor it
  // was offered, and only then activates it.
  playerAttempt->call({{"op", "attest"},
                       {"grant", zyl::test::backend::GrantDocuments::desktop_grant(hostRtc)},
                       {"media", media},
                       {"descriptor", descriptor}});
  playerAttempt->call({{"op", "activate"}, {"descriptor", descriptor}});
  // Both brokers have to report "active" first, since each event carries the transcript its own
  // session is activated with.
  ASSERT_TRUE(pair.drainUntil(*pair.host, hostEvents,
                              [&] { return BrokerPair::findEvent(hostEvents, id, "active") != nullptr; }));
  ASSERT_TRUE(pair.drainUntil(*pair.player, playerEvents,
                              [&] { return BrokerPair::findEvent(playerEvents, id, "active") != nullptr; }));
  host->activate(BrokerPair::findEvent(hostEvents, id, "active")->at("event").at("transcript"));
  player->activate(BrokerPair::findEvent(playerEvents, id, "active")->at("event").at("transcript"));

  ASSERT_TRUE(hostNames.waitFor("media_ready")) << "host: " << hostNames.text();
  ASSERT_TRUE(playerNames.waitFor("media_ready")) << "player: " << playerNames.text();
  // Polled, so that the check does not depend on the attempts being marked established by the time
  // "media_ready" is reported.
  EXPECT_TRUE(test::eventually([&] {
    return hostAttempt->call({{"op", "snapshot"}}).at("established") == true &&
           playerAttempt->call({{"op", "snapshot"}}).at("established") == true;
  }));
  // Looked at before the closes below, so any "closed" found here came from a session that ended
  // by itself.
  for (const auto* names : {&hostNames, &playerNames})
    EXPECT_FALSE(names->has("closed")) << names->text();

  player->close();
  host->close();
  // Closing must reach the server too: each side's disconnect is expected in its output.
  EXPECT_TRUE(log.until([&](const std::vector<std::string>& lines) {
    return RoomLog::heard(lines, "disconnect " + pair.hostId) && RoomLog::heard(lines, "disconnect " + pair.playerId);
  }));
}

}  // namespace
}  // namespace zyl::smart
