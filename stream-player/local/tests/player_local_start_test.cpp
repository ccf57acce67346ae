// The session manager's side of the listener: one start for every caller,
// a failed start that leaves nothing behind, the local access branch, the
// discovery answer, shutdown, and the committed streams turned into
// session requests.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>
#include <variant>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/discovery/tests/discovery_test_support.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/secure_listener.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-player/peer/tests/support/scripted_host.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "tests/support/private_network.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"
#include "stream-player/local/tests/received_until_closed.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using Connection = std::shared_ptr<core::ZYLSecureConnection>;

// One UDP datagram to 127.0.0.1:`port` and the answer, if one came.
std::optional<std::string> probe(std::uint16_t port, const std::string& datagram) {
  // An answer that does not come within half a second of real time makes recv fail, which becomes
  // nullopt. An empty datagram would be an empty string instead, so silence and an empty answer
  // stay apart.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  timeval wait{0, 500'000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  char buffer[4096];
  const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
  ::close(fd);
  if (received < 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(received));
}

class PlayerLocalStart : public ::testing::Test {
 protected:
  // Port 0 gives a test any free port and no discovery; 28001 is used by the tests that run in a
  // network of their own.
  std::shared_ptr<DesktopSessions> manager(std::uint16_t port) {
    auto made = DesktopSessions::create(port);
    made->listenAddress = "127.0.0.1";
    made->localChanged = [this] { ++localChanges; };
    return made;
  }
  // Runs startLocal to its end; its error, if any.
  std::exception_ptr start(DesktopSessions& sessions) {
    auto task = sessions.startLocal(identity, store, tlsStore);
    // The result and the flag are shared with the coroutine below, so they outlive this call if
    // runUntil gives up before the start has ended.
    auto error = std::make_shared<std::exception_ptr>();
    auto done = std::make_shared<bool>(false);
    // Everything goes in as a parameter because the lambda object is gone at the end of this
    // statement, while the coroutine may still be suspended. Its frame owns the parameters,
    // whereas captures would dangle. Catching the error here turns it into a value the tests can
    // compare with nullptr, which stands for success.
    [](platform::MainTask<> task, std::shared_ptr<std::exception_ptr> error,
       std::shared_ptr<bool> done) -> platform::MainTask<> {
      try {
        co_await task;
      } catch (...) {
        *error = std::current_exception();
      }
      *done = true;
    }(task, error, done);
    runUntil([&] { return *done; });
    return *error;
  }
  // Works through the `queue` pointer, so the same helper serves a test that has put another queue
  // in place. The limit is real time and holds even when a test clock stands still; passing it
  // fails the test but returns only from this function.
  void runUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "never happened";
      queue->runPending();
      std::this_thread::sleep_for(1ms);
    }
    queue->runPending();
  }
  // One exchange with the listener as a host: what comes back until close.
  std::string exchange(const DesktopSessions& sessions, const std::string& bytes) {
    // Needs a started listener, since both it and its port are dereferenced. The client shows the
    // host's identity, whose fingerprint differs from the player's own.
    const Connection client =
        core::ZYLSecureConnection::connect("127.0.0.1", *sessions.localListener()->port(), hostIdentity,
                                           core::ZYLTrustStore::create("com.zyl.test.host"),
                                           core::ZYLPeerTrustPolicy::local([](const std::string&) {}), 6s);
    client->send(platform::asBytes(bytes));
    auto received = test::receivedUntilClosed(client);
    runUntil([&] { return received.wait_for(0ms) == std::future_status::ready; });
    // The peer can see the close before the listener has let go of its side. Waiting for zero
    // means that the next step does not start with this connection still counted.
    runUntil([&] { return sessions.localListener()->incoming() == 0; });
    return received.get();
  }
  std::string inspectLine() const {
    // The two nonces are the request's id and its nonce, new on each call, so two inspect lines
    // are two separate requests. The envelope is addressed to the player by the id and key of its
    // store.
    const Json envelope = host::ZYLLocalAccess::envelope("inspect", smart::DesktopWire::nonce(),
                                                         smart::DesktopWire::nonce(), "host-1", "host", store->id(),
                                                         store->key());
    return smart::DesktopWire::encode(envelope, 16'384) + "\n";
  }
  static std::string conflict() { return DesktopHTTP::replyBytes(409, PlayerListener::errorBody()); }

  // Optional so that a derived fixture can destroy this queue and point `queue` at its own. As the
  // first member it is destroyed after the others.
  std::optional<platform::TestMainQueue> ownQueue{std::in_place};
  platform::TestMainQueue* queue = &*ownQueue;
  test::TempFolder folder;
  // Members are built in this order: the folder exists before its path is used, and the variable
  // is set before the identities and stores are made. `store` in turn needs the fingerprint of
  // `identity`.
  test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keychain").string()};
  std::shared_ptr<core::ZYLDeviceIdentity> identity =
      std::make_shared<core::ZYLDeviceIdentity>("com.zyl.test.player", platform::Keychain(folder.path() / "player"));
  core::ZYLDeviceIdentity hostIdentity{"com.zyl.test.host", platform::Keychain(folder.path() / "host")};
  std::shared_ptr<host::ZYLLocalStore> store =
      std::make_shared<host::ZYLLocalStore>("player-1", identity->fingerprint(), "player", folder.path() / "Desktop");
  std::shared_ptr<core::ZYLTrustStore> tlsStore = core::ZYLTrustStore::create("com.zyl.test.player");
  int localChanges = 0;
};

TEST_F(PlayerLocalStart, StartsOnceOnAnyPortWithoutDiscovery) {
  auto sessions = manager(0);
  // The first start is left unawaited on purpose, so the second call arrives while it may still be
  // under way. A third call after both have ended must keep the same listener and not bind another
  // port.
  auto first = sessions->startLocal(identity, store, tlsStore);
  EXPECT_EQ(start(*sessions), nullptr) << "a second caller waits for the first start";
  runUntil([&] { return first.done(); });
  const auto listener = sessions->localListener();
  ASSERT_TRUE(listener && listener->port());
  EXPECT_NE(*listener->port(), 0);
  EXPECT_EQ(sessions->localDiscovery(), nullptr);
  EXPECT_NE(sessions->localAccess(), nullptr);
  EXPECT_EQ(start(*sessions), nullptr);
  EXPECT_EQ(sessions->localListener(), listener);

  // A local access line reaches the handler and is answered with one line.
  const std::string answer = exchange(*sessions, inspectLine());
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(answer.back(), '\n');
  EXPECT_EQ(platform::parseJson(answer).value("product", ""), "ZYLStreamLocalAccess");
  // Not served yet: the receiver interface.
  EXPECT_EQ(exchange(*sessions, "GET /v1/info HTTP/1.1\r\n\r\n"), conflict());
  // The line of a moment ago was answered by the handler; with `quitting` set the same kind of
  // line gets the 409, although the listener still accepts connections.
  sessions->quitting = true;
  EXPECT_EQ(exchange(*sessions, inspectLine()), conflict());
  sessions->localListener()->cancel();
}

TEST_F(PlayerLocalStart, ShutdownClosesTheConnectionsBeingServed) {
  // The clock stands still: no watchdog closes the connection meanwhile.
  platform::ScopedTestClock clock;
  auto sessions = manager(0);
  ASSERT_EQ(start(*sessions), nullptr);
  // A reference of the test's own: shutdown clears the one in `sessions`, and the count is still
  // read afterwards.
  const auto listener = sessions->localListener();
  // A host that connects and says nothing.
  const Connection client = core::ZYLSecureConnection::connect(
      "127.0.0.1", *listener->port(), hostIdentity, core::ZYLTrustStore::create("com.zyl.test.host"),
      core::ZYLPeerTrustPolicy::local([](const std::string&) {}), 6s);
  // Shutdown has to meet a connection that was already admitted, otherwise the test would show
  // only that a new one is turned away.
  runUntil([&] { return listener->incoming() == 1; });
  auto received = test::receivedUntilClosed(client);

  sessions->shutdown();
  runUntil([&] { return received.wait_for(0ms) == std::future_status::ready; });
  // If shutdown did not close the connection, the client closes it, so that get() below returns
  // and the test fails without hanging.
  if (received.wait_for(0ms) != std::future_status::ready) client->close();
  EXPECT_EQ(received.get(), "") << "closed without a reply";
  runUntil([&] { return listener->incoming() == 0; });
  EXPECT_EQ(sessions->localListener(), nullptr);
}

TEST(PlayerLocalStreamTarget, IsBuiltFromTheRefreshedRecord) {
  test::TempFolder folder;
  auto store = std::make_shared<host::ZYLLocalStore>("player-1", std::string(64, 'b'), "player", folder.path());
  auto identity = std::shared_ptr<core::ZYLDeviceIdentity>();
  host::ZYLLocalRecord record;
  record.id = "host-7";
  record.key = std::string(64, 'a');
  record.name = "Studio";
  record.address = "10.0.0.2";
  record.epoch = "e";
  // The control port follows from the platform alone: 28001 for android, 48301 for linux and
  // windows. Identity and trust store are null here, as building the target does not need them.
  for (const auto& [platform, port] : {std::pair{"android", 28001}, {"linux", 48301}, {"windows", 48301}}) {
    record.platform = platform;
    const DesktopTarget target = DesktopSessions::localStreamTarget(record, identity, nullptr, store);
    EXPECT_EQ(target.computer.controlPort, port) << platform;
    EXPECT_EQ(target.computer.id, "local-host-7");
    EXPECT_EQ(target.computer.name, "Studio");
    EXPECT_EQ(target.computer.address, "10.0.0.2");
    EXPECT_EQ(target.computer.platform, platform);
    EXPECT_EQ(target.computer.environment, "Local");
    EXPECT_TRUE(target.computer.online);
    EXPECT_EQ(target.computer.origin, ComputerOrigin::manual);
    // The bare id stays in these fields and in `hostID`; the "local-" prefix belongs to
    // `computer.id`, the name under which the session manager keeps the context and reports
    // changes.
    EXPECT_EQ(target.computer.advertisedID, "host-7");
    EXPECT_EQ(target.computer.verifiedDeviceID, "host-7");
    EXPECT_EQ(target.computer.enginePort, 48300);
    EXPECT_EQ(target.computer.hostState, "offline");
    EXPECT_EQ(target.hostID, "host-7");
    EXPECT_EQ(target.fingerprint, record.key);
    EXPECT_EQ(target.localID, "player-1");
    EXPECT_EQ(target.epoch, "e");
    EXPECT_EQ(target.localRecord, record);
    EXPECT_EQ(target.localStore, store);
    EXPECT_FALSE(target.firstConsent || target.resumeSource || target.resumeEngine || target.internetAuthority);
  }
}

// Fixed ports bind every interface: only in the test process's own network.
class PlayerLocalStartInNetns : public PlayerLocalStart {
 protected:
  void inNamespace(const std::function<void()>& body) {
    // GTEST_SKIP returns from this function, so the body does not run. The network is entered
    // before the body opens a socket, because a socket stays in the network it was created in.
    if (!test::inPrivateNetwork()) GTEST_SKIP() << "a network of the test process's own needs root";
    // The fixture's queue is destroyed before the new one is made, so the two do not exist
    // together. The new one dies when this function returns; a body must therefore stop its
    // sessions before it ends.
    ownQueue.reset();
    platform::TestMainQueue mainQueue;
    queue = &mainQueue;
    body();
    queue = nullptr;
  }
};

TEST_F(PlayerLocalStartInNetns, AnswersOnlyTheExactProbe) {
  inNamespace([&] {
    auto sessions = manager(28001);
    ASSERT_EQ(start(*sessions), nullptr);
    ASSERT_NE(sessions->localDiscovery(), nullptr);
    // One byte too many and one byte too few: a match by prefix would answer the first. probe()
    // blocks this thread without running the main queue, so the answer has to come from another
    // thread.
    EXPECT_EQ(probe(28000, "ZYL_STREAM_LOCAL_ACCESS_V2\n"), std::nullopt);
    EXPECT_EQ(probe(28000, "ZYL_STREAM_LOCAL_ACCESS_V"), std::nullopt);
    const auto answer = probe(28000, "ZYL_STREAM_LOCAL_ACCESS_V2");
    ASSERT_TRUE(answer);
    const Json header = platform::parseJson(*answer);
    EXPECT_EQ(header.at("product"), "ZYLStreamLocalAccess");
    EXPECT_EQ(header.at("version"), 4);
    EXPECT_EQ(header.at("protocolVersion"), 2);
    EXPECT_EQ(header.at("localAccessVersion"), 4);
    EXPECT_EQ(header.at("deviceId"), "player-1");
    // The device name depends on the machine, so the test asks only that there is one.
    EXPECT_FALSE(header.at("device").get<std::string>().empty());
    sessions->localDiscovery()->stop();
    sessions->localListener()->cancel();
  });
}

TEST_F(PlayerLocalStartInNetns, AFailedStartLeavesNothingAndTheNextStartsOver) {
  inNamespace([&] {
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(28001);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A listening socket on the same address and port makes the manager's own bind fail, after
    // which none of its three parts may remain.
    ASSERT_EQ(::bind(taken, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    auto sessions = manager(28001);
    EXPECT_NE(start(*sessions), nullptr);
    EXPECT_EQ(sessions->localListener(), nullptr);
    EXPECT_EQ(sessions->localAccess(), nullptr);
    EXPECT_EQ(sessions->localDiscovery(), nullptr);
    ::close(taken);
    // The same manager is used again: a remembered failure, or a half-made listener still holding
    // the port, would make this second start fail.
    EXPECT_EQ(start(*sessions), nullptr);
    EXPECT_NE(sessions->localListener(), nullptr);
    EXPECT_NE(sessions->localDiscovery(), nullptr);
    sessions->localDiscovery()->stop();
    sessions->localListener()->cancel();
  });
}

platform::MainTask<> unavailable() {
  // The co_return below makes this a coroutine, so the error comes out of the awaited task, as
  // from a real preparation step that failed.
  throw smart::ZYLSmartError("unavailable", false, 0);
  co_return;
}

// The control port of the paired host "host-1" inside the namespace: each
// "requestPairing" is accepted with the pair the player holds, after
// `beforeReply` ran.
class RefreshingHost {
 public:
  // Port 48301 is where the player looks for a linux host, the platform the test stores for
  // "host-1". The listener starts last, once the hook it calls is in place.
  RefreshingHost(const core::ZYLDeviceIdentity& identity, std::function<void()> beforeReply)
      : beforeReply_(std::move(beforeReply)) {
    listener_ = core::ZYLSecureListener::create(
        48301, identity, core::ZYLTrustStore::create("com.zyl.test.host"),
        core::ZYLPeerTrustPolicy::local([](const std::string&) {}), 6s,
        [this](core::ZYLSecureListener::Result result) { answer(std::move(result)); }, "127.0.0.1");
    listener_->start();
  }
  // The listener's callback holds `this`, so a copy would leave it pointing at the wrong object.
  RefreshingHost(const RefreshingHost&) = delete;
  RefreshingHost& operator=(const RefreshingHost&) = delete;

  int refreshes() const { return refreshes_.load(); }

 private:
  void answer(core::ZYLSecureListener::Result result) {
    auto* connection = std::get_if<Connection>(&result);
    if (!connection) return;
    try {
      const auto bytes = (*connection)->receiveLine(16'384, 6s);
      const Json envelope = platform::parseJson(std::string(bytes.begin(), bytes.end()));
      // Another command ends the exchange without a reply and is not counted, so refreshes()
      // counts pairing requests alone.
      if (envelope.value("command", "") != "requestPairing") return;
      // Counted before the hook and the reply, so a refresh that the player gives up on still
      // counts.
      ++refreshes_;
      beforeReply_();
      // The key comes from the connection and not from the envelope, so the record names the
      // player that really connected.
      const std::string& player = (*connection)->peerFingerprint();
      Json reply = test::ScriptedHost::reply(envelope, "accepted", player);
      reply["record"] = test::ScriptedHost::record(envelope, player);
      (*connection)->send(platform::asBytes(test::ScriptedHost::line(reply)));
      (*connection)->receiveAvailable(1);  // open until the player closes
    } catch (...) {
      // The player ended the refresh.
    }
  }

  std::function<void()> beforeReply_;
  // Raised in the listener's callback and read by the test while the listener runs, hence atomic.
  std::atomic<int> refreshes_{0};
  std::shared_ptr<core::ZYLSecureListener> listener_;  // last: it goes first
};

TEST_F(PlayerLocalStartInNetns, CommittedStreamsAreSkippedRefreshedOrFoundStale) {
  inNamespace([&] {
    platform::ScopedTestClock clock;
    std::atomic<bool> late{false};
    // A late host takes a second, and the request's deadline falls in it.
    const RefreshingHost hostPort(hostIdentity, [&] {
      // The request is 119.5 seconds old when it is committed; one more second makes it 120.5,
      // past its deadline of 120, while the refresh is still waiting for its reply.
      if (late.load()) clock.advance(1s);
    });
    auto sessions = manager(0);
    std::vector<std::pair<std::string, std::string>> changes;
    sessions->changed = [&](const std::string& id, const std::string& text) { changes.emplace_back(id, text); };
    std::vector<std::string> roads;  // the intents whose session road began
    // Notes the intent and then fails, so a session gets no further than this step and the test
    // needs no media. The failure is also what produces the report of the row that is in time.
    sessions->steps.prepareMedia = [&](DesktopSessions::Record, PlayerStreamingPreferences,
                                       std::optional<host::ZYLLocalPending> intent) {
      roads.push_back(intent ? intent->requestId() : "");
      return unavailable();
    };
    ASSERT_EQ(start(*sessions), nullptr);
    const std::string hostKey = hostIdentity.fingerprint();
    // Pairs the player with the host beforehand, so that the requests below can name a pair and
    // its revision.
    store->remember(host::ZYLLocalRecord::parse(test::ScriptedHost::record(Json{{"initiatorId", store->id()}},
                                                                           identity->fingerprint())),
                    "host-1", hostKey, "Studio", "127.0.0.1", "linux", store->binding("host-1"));

    struct Row {
      const char* name;
      bool moveRevision;  // the pair changes between the commit and the pass
      bool late;
      int refreshes;       // the host's count after the row
      const char* report;  // under "local-host-1": this text, "" any, nullptr none
      bool road;
    };
    const std::string stale = core::ZYLSecurityError::staleAuthorization().what();
    // The refresh counts add up over the rows, as one host serves them all: 0 after the first, 1
    // after the second, 2 after the third. Reordering the rows changes the numbers.
    const Row rows[] = {
        {"another revision than the binding", true, false, 0, nullptr, false},
        {"in time", false, false, 1, "", true},
        {"deadline passed during the refresh", false, true, 2, stale.c_str(), false},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      changes.clear();
      roads.clear();
      late = row.late;
      auto& access = *sessions->localAccess();
      // Read again for each row, because the policy change of the first row and the refreshes
      // after it can alter the stored pair.
      const host::ZYLLocalRecord record = *store->find(hostKey);
      // The request and its commit share this id and nonce, which is how the commit finds the
      // request it belongs to; new values per row keep the rows apart.
      const std::string requestId = smart::DesktopWire::nonce();
      const std::string nonce = smart::DesktopWire::nonce();
      const auto envelope = [&](const char* command) {
        return host::ZYLLocalAccess::envelope(command, requestId, nonce, "host-1", "host", store->id(), store->key());
      };
      Json ask = envelope("requestStream");
      ask.update({{"pairId", record.pairId}, {"revision", record.revision}, {"sourceId", "display-1"},
                  {"sourceGeneration", "7"}, {"sourceName", "Layar"}, {"sourceWidth", 1920}, {"sourceHeight", 1080},
                  {"inputDevices", host::ZYLLocalInputFlags::json(3)}});
      // A decision is made only for a request that is waiting for one; a request in another state
      // goes straight on to the commit.
      if (access.handle(ask, hostKey, "127.0.0.1").at("state") == "pending") access.decide(requestId, true, 3);
      // Committed half a second before the request's deadline.
      clock.advance(119'500ms);
      ASSERT_EQ(access.handle(envelope("commitStream"), hostKey, "127.0.0.1").at("state"), "committed");
      // The main queue has not run since the commit, so the pair changes before the pass that
      // picks up committed streams, and the intent is bound to a revision that is no longer
      // current.
      if (row.moveRevision) store->policy(record, record.autoJoin, 1, false);

      if (row.report) {
        runUntil([&] { return !changes.empty(); });
      } else {
        // Nothing is awaited: give a wrongly started refresh its time.
        for (int turn = 0; turn < 300; ++turn) {
          queue->runPending();
          std::this_thread::sleep_for(1ms);
        }
      }
      EXPECT_EQ(hostPort.refreshes(), row.refreshes);
      // An empty text in the table means that some report came but its wording is left open; null
      // means that there must be none.
      if (row.report && *row.report) {
        EXPECT_EQ(changes, (std::vector<std::pair<std::string, std::string>>{{"local-host-1", row.report}}));
      } else if (!row.report) {
        EXPECT_TRUE(changes.empty());
      }
      EXPECT_EQ(roads, row.road ? std::vector<std::string>{requestId} : std::vector<std::string>{});
      // The rows share the id "local-host-1", so the context of one must be gone before the next
      // begins.
      runUntil([&] { return sessions->context("local-host-1") == nullptr; });
    }
    // Shut down inside the body, with one more pass, while the queue, the host and the lists that
    // the callbacks write to still exist.
    sessions->shutdown();
    queue->runPending();
  });
}

}  // namespace
}  // namespace zyl::player
