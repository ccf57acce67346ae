// The host role's internet byte streams: a player's control stream is
// served over the project's pinned TLS channel at both ends of an
// in-memory byte-stream pair, the player's side played by the test.
#include <gtest/gtest.h>

#include <QTest>

#include <future>
#include <mutex>
#include <set>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/streams/smart_control.hpp"
#include "smart-client/streams/smart_tls_channel.hpp"
#include "smart-client/streams/tests/support/stream_pair.hpp"
#include "smart-client/streams/tests/support/test_identity.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"

namespace zyl::host {
namespace {

using platform::Json;
using zyl::test::smart::IdentityKind;
using zyl::test::smart::StreamPair;

// Given to the role as controlStepBound. It is far below the 8 seconds the silent player waits, so
// the host's bound should run out first.
constexpr auto kShortBound = std::chrono::milliseconds(300);
const std::string kAccess = "5d6e7f80-9a1b-4c2d-8e3f-4a5b6c7d8e9f";

template <class Predicate>
bool eventually(Predicate predicate) {
  // Up to 1,500 waits of 10 ms, so about 15 seconds. QTest::qWait runs the Qt event loop, so work
  // posted to this thread goes on between checks. The predicate runs once more after the loop and
  // must be repeatable.
  for (int i = 0; i < 1500 && !predicate(); ++i) QTest::qWait(10);
  return predicate();
}

// Index 0 is the host's identity and index 1 the player's. The role presents the first, play()
// pins its fingerprint, and the route expects the second.
const zyl::test::smart::TestIdentity& hostIdentity() { return zyl::test::smart::sharedIdentity(IdentityKind::device, 0); }
const zyl::test::smart::TestIdentity& playerIdentity() {
  return zyl::test::smart::sharedIdentity(IdentityKind::device, 1);
}

// What the player's end saw.
struct PlayerSide {
  std::string failure;  // the first failing step's word; empty when the reply came
  std::string received;
};

// The player: a TLS client pinned to the host, sending `line` as it is and
// reading until a line feed, the channel's end or the channel's failure.
PlayerSide play(std::shared_ptr<smart::ZYLSmartByteStream> stream, const smart::ZYLSmartTLSIdentity& identity,
                const std::string& line) {
  PlayerSide side;
  smart::ZYLSmartTLSChannel channel(stream, identity, hostIdentity().fingerprint, false, "Host",
                                    smart::ZYLSmartFence::make());
  try {
    channel.start();
    channel.send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    // Left either by a line feed or by an exception from the channel. Bytes read before a failure
    // stay in `received`, so a test can tell a partial reply from none.
    while (side.received.find('\n') == std::string::npos) {
      const auto bytes = channel.receiveAvailable(4096);
      side.received.append(bytes.begin(), bytes.end());
    }
  } catch (const smart::ZYLSmartError& error) {
    side.failure = error.code();
  }
  // Reached after success and after a ZYLSmartError, so the player's end is closed in both cases.
  channel.close();
  return side;
}

class HostRoleInternetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::testApplication();
    ZYLHostRole::Dependencies dependencies;
    dependencies.service = service;
    dependencies.prepareCodecs = [] {};
    dependencies.loadIdentity = [] {};
    dependencies.controlIdentity = []() -> const smart::ZYLSmartTLSIdentity& { return hostIdentity().identity; };
    dependencies.controlStepBound = kShortBound;
    role = std::make_unique<ZYLHostRole>(false, std::move(dependencies));
    // The default answer, which a test can extend with `pending` or override with
    // `internetFailure`.
    service->internetReply.reply = Json{{"status", "pending"}, {"requestId", "r1"}};
  }

  // The route of a player whose key is the player identity's; its pair
  // checks are presented once per request unless an intent is bound.
  ZYLHostRole::InternetStreamRoute route() {
    ZYLHostRole::InternetStreamRoute made;
    made.peer = [] {
      DesktopHostPeer peer;
      peer.fingerprint = playerIdentity().fingerprint;
      peer.address = "internet:" + kAccess;
      return peer;
    };
    // Reads peerMatches at the time of the call, so a test can change the verdict between two
    // streams.
    made.matches = [this](const DesktopHostPeer&) { return peerMatches; };
    made.control.access = kAccess;
    made.control.peerKey = playerIdentity().fingerprint;
    made.control.presentOnce = [this](const std::string& request) {
      std::lock_guard guard(lock);
      // With an intent bound, the && stops before the insert and the request is not recorded.
      // Otherwise insert().second is true the first time an id is seen and false for a repeat.
      return intent.empty() && presented.insert(request).second;
    };
    made.control.callBroker = [this](const Json& command) {
      std::lock_guard guard(lock);
      brokerCommands.push_back(command);
      return Json::object();
    };
    return made;
  }

  // One control stream played to its end; the host's side of the pair is checked closed.
  PlayerSide control(const std::string& line, const smart::ZYLSmartTLSIdentity& player = playerIdentity().identity) {
    StreamPair pair;
    auto server = pair.stream(StreamPair::server);
    // The player needs its own thread because it blocks in the handshake and in reads while this
    // thread runs the host's events. `pair` and `player` are captured by reference, which holds
    // because this method waits for the future before returning.
    auto played = std::async(std::launch::async, [&pair, &player, line] {
      return play(pair.stream(StreamPair::client), player, line);
    });
    role->internetStream(route(), "control", server);
    while (played.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) QTest::qWait(5);
    // An EXPECT rather than an ASSERT, so the player's result is still collected when the host's
    // end stays open.
    EXPECT_TRUE(eventually([&] { return !server->current(); })) << "the host left its stream open";
    return played.get();
  }

  std::size_t brokerCount() {
    std::lock_guard guard(lock);
    return brokerCommands.size();
  }

  std::shared_ptr<test::ScriptedHostService> service = std::make_shared<test::ScriptedHostService>();
  std::unique_ptr<ZYLHostRole> role;
  bool peerMatches = true;
  std::mutex lock;
  std::string intent;
  std::set<std::string> presented;
  std::vector<Json> brokerCommands;
};

TEST_F(HostRoleInternetTest, AControlRequestIsAnsweredWithOneLine) {
  // The line feed is a separate literal joined to the raw string. Inside R"(...)" it would be a
  // backslash and an n, and the request line would not end.
  const auto side = control(R"({"command":"sessionStatus","requestId":"r1"})" "\n");
  EXPECT_EQ(side.failure, "");
  EXPECT_EQ(side.received, R"({"requestId":"r1","status":"pending"})" "\n");
  ASSERT_EQ(service->internetRequests.size(), 1u);
  EXPECT_EQ(service->internetRequests[0], (Json{{"command", "sessionStatus"}, {"requestId", "r1"}}));
  EXPECT_EQ(brokerCount(), 0u);  // no request was left waiting
}

TEST_F(HostRoleInternetTest, ARequestLeftWaitingIsPresentedForOnePairCheckUnlessAnIntentIsBound) {
  DesktopHostLease lease;
  lease.requestID = std::string(32, 'a');
  service->internetReply.pending = lease;
  const std::string line = R"({"command":"requestSession"})" "\n";
  // The same lease id is presented on both streams. The first insert of "aaa..." succeeds and the
  // second does not, so two requests lead to one broker command.
  EXPECT_EQ(control(line).failure, "");
  EXPECT_EQ(control(line).failure, "");
  ASSERT_EQ(brokerCount(), 1u);
  EXPECT_EQ(brokerCommands[0], (Json{{"op", "check_pair"}, {"access", kAccess}, {"request", lease.requestID}}));

  intent = "intent-1";
  // A new id, which presentOnce would accept if no intent were bound. The count staying at 1 is
  // therefore due to the intent and not to a repeated id.
  lease.requestID = std::string(32, 'b');
  service->internetReply.pending = lease;
  EXPECT_EQ(control(line).failure, "");
  EXPECT_EQ(brokerCount(), 1u);
}

TEST_F(HostRoleInternetTest, AStreamThatCannotBeServedIsClosedWithoutAReply) {
  // Its key is not the route's peerKey, which is the shared player identity's fingerprint.
  const auto foreign = zyl::test::smart::testIdentity(IdentityKind::device);
  struct Case {
    const char* what;
    std::string line;
    const smart::ZYLSmartTLSIdentity* player;
  };
  // The first line is 65,536 + 1 bytes before its line feed. The second is a valid request from
  // the wrong player, and the third comes from the right player but cannot be parsed.
  const std::vector<Case> cases = {
      {"a line of 65,537 bytes", std::string(65'537, 'x') + "\n", &playerIdentity().identity},
      {"a foreign client certificate", R"({"command":"sessionStatus"})" "\n", &foreign.identity},
      {"not JSON", "hello\n", &playerIdentity().identity},
  };
  for (const auto& c : cases) {
    const auto side = control(c.line, *c.player);
    EXPECT_NE(side.failure, "") << c.what;
    EXPECT_EQ(side.received.find('\n'), std::string::npos) << c.what;
  }
  // Each case must be turned away before the service is asked.
  EXPECT_EQ(service->count("internetControl"), 0);
}

TEST_F(HostRoleInternetTest, AFailingServiceClosesTheStreamWithoutAReply) {
  // The request itself is good, so the service is reached once, and its exception must end the
  // stream instead of becoming a reply.
  service->internetFailure = std::make_exception_ptr(smart::ZYLSmartError("internet_peer", false, 0));
  const auto side = control(R"({"command":"sessionStatus"})" "\n");
  EXPECT_NE(side.failure, "");
  EXPECT_EQ(side.received, "");
  EXPECT_EQ(service->count("internetControl"), 1);
}

TEST_F(HostRoleInternetTest, ASilentPlayerLosesTheStreamAfterTheBound) {
  // Silent from the start, and silent after the handshake.
  StreamPair quiet;
  auto server = quiet.stream(StreamPair::server);
  // No player takes the other end, so the host waits for a handshake that does not begin.
  role->internetStream(route(), "control", server);
  EXPECT_TRUE(eventually([&] { return !server->current(); }));

  StreamPair handshaken;
  auto secondServer = handshaken.stream(StreamPair::server);
  auto player = std::async(std::launch::async, [&handshaken] {
    smart::ZYLSmartTLSChannel channel(handshaken.stream(StreamPair::client), playerIdentity().identity,
                                      hostIdentity().fingerprint, false, "Host", smart::ZYLSmartFence::make());
    // Outside the try block on purpose of the check: a failed handshake is rethrown by
    // player.get() and cannot pass for a host that gave up later.
    channel.start();
    // Says nothing; the host must give up on its own.
    try {
      // One byte from the host would return "answered". The 8-second limit keeps this thread from
      // waiting forever if the host does not close.
      channel.receiveExactly(1, std::chrono::seconds(8));
      return std::string("answered");
    } catch (const smart::ZYLSmartError& error) {
      return error.code();
    }
  });
  role->internetStream(route(), "control", secondServer);
  EXPECT_TRUE(eventually([&] { return !secondServer->current(); }));
  while (player.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) QTest::qWait(5);
  EXPECT_NE(player.get(), "answered");
  EXPECT_EQ(service->count("internetControl"), 0);
}

TEST_F(HostRoleInternetTest, ExtensionsGoToTheInputServerOnlyForTheRoutesOwnPlayer) {
  StreamPair own;
  // The hand-over is finished when internetStream returns, as the next check reads inputStreams
  // without running the event loop.
  role->internetStream(route(), "extension", own.stream(StreamPair::server));
  ASSERT_EQ(service->inputStreams.size(), 1u);
  EXPECT_EQ(service->inputStreams[0],
            (std::pair<std::string, std::string>{playerIdentity().fingerprint, "internet:" + kAccess}));
  // Unlike a control stream, an accepted extension stream stays open after the call, since the
  // input server now uses it.
  EXPECT_TRUE(own.stream(StreamPair::server)->current());

  peerMatches = false;
  StreamPair foreign;
  role->internetStream(route(), "extension", foreign.stream(StreamPair::server));
  EXPECT_FALSE(foreign.stream(StreamPair::server)->current());

  StreamPair unknown;
  role->internetStream(route(), "audio", unknown.stream(StreamPair::server));
  // A refused stream is closed before the call returns, so no wait is needed here.
  EXPECT_FALSE(unknown.stream(StreamPair::server)->current());
  EXPECT_EQ(service->inputStreams.size(), 1u);
}

}  // namespace
}  // namespace zyl::host
