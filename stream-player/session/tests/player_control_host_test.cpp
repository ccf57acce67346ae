// The request road against the real host service in another process, both
// inside a network namespace of the test's own: the player pairs, asks for
// a desktop session and follows it while the host's user decides through
// the helper's standard input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "platform/user_defaults.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/secure_listener.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-player/peer/player_peer_connection.hpp"
#include "stream-player/peer/tests/host_peer_pairing.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "tests/support/host_peer/host_peer_test.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using Json = platform::Json;
using Record = DesktopSessions::Record;
namespace wire = smart::DesktopWire;

std::string textOf(const platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The player's receiver API that a native start calls back (the player's
// own is not built yet): one HTTP request per mutual-TLS connection,
// answered as a ready player that accepts the stream.
class ScriptedReceiver {
 public:
  // Port 0 lets the system choose a free port. The listener's callback holds this object's
  // address, so the object must not move; the fixture builds it in place.
  ScriptedReceiver(const core::ZYLDeviceIdentity& identity, std::string receiverID)
      : receiverID_(std::move(receiverID)),
        listener_(core::ZYLSecureListener::create(
            0, identity, core::ZYLTrustStore::create("com.zyl.test.receiver"),
            core::ZYLPeerTrustPolicy::local([](const std::string&) {}), 6s,
            [this](core::ZYLSecureListener::Result result) { serve(std::move(result)); }, "127.0.0.1")) {
    // Started in the body, when all members exist, since a connection may call serve() from then
    // on.
    listener_->start();
  }
  ~ScriptedReceiver() { listener_->cancel(); }

  std::uint16_t port() const { return *listener_->port(); }
  // Returns a copy made under the lock that serve() takes when it adds an entry, so the caller can
  // compare it freely while calls still come in.
  std::vector<std::string> paths() const {
    std::lock_guard lock(lock_);
    return paths_;
  }
  // The session ids the receiver acknowledged.
  std::vector<std::string> sessions() const {
    std::lock_guard lock(lock_);
    return sessions_;
  }

 private:
  // Handles one request and returns, with no loop for a second one on the same connection. A
  // result that holds no connection is ignored.
  void serve(core::ZYLSecureListener::Result result) {
    auto* accepted = std::get_if<std::shared_ptr<core::ZYLSecureConnection>>(&result);
    if (!accepted) return;
    const auto& connection = *accepted;
    try {
      const std::string line = textOf(connection->receiveLine(4096, 10s));
      std::int64_t length = 0;
      // An empty line ends the headers. The prefix is 16 characters long, so "Content-Length: 42"
      // leaves "42"; the match is exact in case and spacing. Without that header the length stays
      // 0 and no body is read.
      for (std::string header; !(header = textOf(connection->receiveLine(4096, 10s))).empty();) {
        if (header.rfind("Content-Length: ", 0) == 0) length = std::stoll(header.substr(16));
      }
      const std::string body = length > 0 ? textOf(connection->receiveExactly(length, 10s)) : "";
      // Keeps the method with the path: "POST /v1/zyl-cast HTTP/1.1" becomes "POST /v1/zyl-cast",
      // the form the test compares.
      const std::string path = line.substr(0, line.find(" HTTP/"));
      Json answer = wire::envelope("ack", receiverID_);
      answer.erase("command");
      if (path == "GET /v1/info") {
        answer["status"] = "ready";
      } else {
        // Every request other than the info one is taken as a start. A body that does not parse or
        // lacks one of the two fields throws here, before anything is recorded, and gets no reply.
        const Json start = Json::parse(body);
        answer.erase("receiverId");
        answer["status"] = "accepted";
        // The start's own session id and generation are echoed, so the answer names the very start
        // it accepts.
        answer["sessionId"] = start.at("sessionId");
        answer["authorizationGeneration"] = start.at("authorizationGeneration");
      }
      {
        // Recorded before the reply is sent, so the call is already visible to the test when the
        // host acts on the answer, and stays so if sending fails.
        std::lock_guard lock(lock_);
        paths_.push_back(path);
        if (answer.contains("sessionId")) sessions_.push_back(answer["sessionId"].get<std::string>());
      }
      const std::string text = answer.dump();
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
      connection->send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()));
    } catch (const std::exception&) {
      // The host gave up on this call; what it asked is recorded.
    }
  }

  const std::string receiverID_;
  mutable std::mutex lock_;
  std::vector<std::string> paths_;
  std::vector<std::string> sessions_;
  // Declared last, so it is made after the lock and the lists that its callback uses and is
  // destroyed before them.
  std::shared_ptr<core::ZYLSecureListener> listener_;
};

// A step that completes at once, used where a test has no work for the road to wait on.
platform::MainTask<> passes() { co_return; }

// The test drives both ends: it writes the host user's decisions to the helper's input and reads
// the helper's events with awaitEvent(), while pump() lets the player's sessions advance until a
// condition holds. The sessions report through changes and endings, and the receiver keeps what
// the host called. A body pairs first, then calls makeSessions(), then request().
class PlayerControlHostInNetns : public test::HostPeerTest {
 protected:
  // Runs `body` with the helper asking its user about paired players'
  // requests and calling the player's receiver API back on the scripted
  // receiver.
  void inNamespace(const std::function<void()>& body) {
    // The arguments come from a function because the receiver must be listening before its port
    // can be passed to the helper.
    withHostPeer(
        [&]() -> std::vector<std::string> {
          const core::ZYLDeviceIdentity identity(PlayerPeerConnection::kPlayerNamespace);
          // The receiver answers under the device id drawn from the same defaults that pair()
          // uses, so the host meets one player on both roads.
          receiver.emplace(identity, PlayerPeerConnection::localDeviceID(defaults));
          return {"--local-consent", "ask", "--receiver-port", std::to_string(receiver->port())};
        },
        body,
        [&] {
          // A body that stopped before makeSessions() leaves this null.
          if (sessions) {
            for (const auto& id : sessions->ids()) {
              if (auto record = sessions->context(id)) sessions->dispose(*record);
            }
            // The condition is never true, so this runs for the full 200 ms and gives work queued
            // by the disposals time to finish before the manager goes.
            pump([] { return false; }, 200ms);
            sessions.reset();
          }
          receiver.reset();
        });
  }

  // Pairs with the host (its user accepts) and returns the target.
  std::optional<DesktopTarget> pair() {
    return test::pairWithHostPeer(*host, *queue, defaults, folder.path() / "Desktop", ready.at("controlPort"));
  }

  // The manager whose road takes the host's source as its media
  // preparation; the player's own listener is not needed here.
  void makeSessions() {
    sessions = DesktopSessions::create(28031);
    // Fills in the source from the helper's ready message, in place of real media preparation.
    sessions->steps.prepareMedia = [this](Record record, auto, auto) {
      record->source = ready.at("source");
      return passes();
    };
    sessions->steps.startLocal = [](auto, auto, auto) { return passes(); };
    // Both callbacks write into the fixture, so the manager must be let go while the fixture
    // lives; the cleanup in inNamespace() does that.
    sessions->changed = [this](const std::string& id, const std::string& text) { changes.emplace_back(id, text); };
    sessions->ended = [this](const std::string& id, const std::string& status) { endings.emplace_back(id, status); };
  }
  void request(const DesktopTarget& target) {
    sessions->request(target, smart::DesktopMediaProfile(1920, 1080, 60, 20, "normal", "auto"),
                      PlayerStreamingPreferences{}, std::nullopt);
  }
  // Searches every change since the list was last cleared, not just the latest one.
  bool changedTo(const std::string& text) const {
    return std::any_of(changes.begin(), changes.end(), [&](const auto& change) { return change.second == text; });
  }

  // Must stay ahead of the next two members, whose paths are built from it during construction.
  test::TempFolder folder;
  test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keys").string()};
  platform::UserDefaults defaults{"com.zyl.test.player", folder.path() / "defaults"};
  std::optional<ScriptedReceiver> receiver;
  std::shared_ptr<DesktopSessions> sessions;
  std::vector<std::pair<std::string, std::string>> changes;
  std::vector<std::pair<std::string, std::string>> endings;
};

TEST_F(PlayerControlHostInNetns, TheHostsUserApprovesOneRequestAndDeniesTheNext) {
  inNamespace([&] {
    const auto target = pair();
    ASSERT_TRUE(target.has_value()) << "pairing did not complete";
    makeSessions();
    const std::string id = target->computer.id;

    request(*target);
    const Json asked = awaitEvent("desktopRequest");
    ASSERT_FALSE(asked.empty()) << "no request reached the host";
    ASSERT_TRUE(pump([&] { return changedTo("Menunggu persetujuan Host"); }));
    Record record = sessions->context(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->requestID, asked.at("requestId"));
    EXPECT_EQ(record->clientID, asked.at("clientRequestId"));
    EXPECT_FALSE(record->grant.has_value()) << "nothing is granted while the host's user decides";
    // The host has not called the player back before its user has decided.
    EXPECT_TRUE(receiver->paths().empty());

    host->write("approve\n");
    ASSERT_FALSE(awaitEvent("desktopDecided").empty());
    // An ending also finishes the wait, so a refused request fails at the next check with its
    // status instead of running out the time.
    ASSERT_TRUE(pump([&] { return record->grant.has_value() || !endings.empty(); }));
    // The message is built only when the check fails, and then endings has a first entry to read.
    ASSERT_TRUE(endings.empty()) << "the session ended " << endings[0].second << " instead of being approved";
    EXPECT_EQ(record->grant->value("status", ""), "approved");
    EXPECT_FALSE(record->sessionID.empty());
    // The host called the player back with this very session.
    ASSERT_TRUE(pump([&] { return !receiver->sessions().empty(); }));
    // The list is compared whole, so it proves the order, info before start, and that neither call
    // was repeated.
    EXPECT_EQ(receiver->paths(), (std::vector<std::string>{"GET /v1/info", "POST /v1/zyl-cast"}));
    EXPECT_EQ(receiver->sessions(), std::vector<std::string>{record->sessionID});
    EXPECT_TRUE(endings.empty());

    // The host's user ends it; the player's next poll sees it stopped.
    host->write("stop\n");
    ASSERT_TRUE(awaitEvent("stopped").value("ok", false));
    ASSERT_TRUE(pump([&] { return !endings.empty(); }));
    EXPECT_EQ(endings, (std::vector<std::pair<std::string, std::string>>{{id, "stopped"}}));
    EXPECT_TRUE(changedTo("Sesi berakhir"));
    EXPECT_EQ(sessions->context(id), nullptr);

    // Both waits below look at these lists. The first request's waiting text and its "stopped"
    // ending would satisfy them at once if they were left in.
    changes.clear();
    endings.clear();
    request(*target);
    ASSERT_FALSE(awaitEvent("desktopRequest").empty());
    ASSERT_TRUE(pump([&] { return changedTo("Menunggu persetujuan Host"); }));
    host->write("deny\n");
    ASSERT_FALSE(awaitEvent("desktopDecided").empty());
    ASSERT_TRUE(pump([&] { return !endings.empty(); }));
    EXPECT_EQ(endings, (std::vector<std::pair<std::string, std::string>>{{id, "denied"}}));
    EXPECT_EQ(changes.back(), (std::pair<std::string, std::string>{id, "Permintaan ditolak"}));
    EXPECT_EQ(sessions->context(id), nullptr);
    // The receiver's list was not cleared between the requests, so the one entry is that of the
    // approved session.
    EXPECT_EQ(receiver->sessions().size(), 1u) << "a denied request is never called back";
  });
}

}  // namespace
}  // namespace zyl::player
