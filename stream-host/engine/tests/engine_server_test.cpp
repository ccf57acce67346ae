// The engine server's listener, its arming and configuration, and the
// admission of real mutual-TLS connections, with a recording session runner
// in place of the media session.
#include "stream-host/engine/engine_server.hpp"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/engine/host_client_id.hpp"
#include "stream-host/desktop/tests/helpers/input_fixture.hpp"
#include "stream-host/desktop/tests/helpers/lease_fixture.hpp"
#include "stream-host/engine/tests/helpers/desktop_lease.hpp"
#include "stream-host/profile/protocol_error.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"
#include "tests/support/loopback_address.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using platform::Json;

// The sessions the server started, as it handed them over; each runs until
// its socket hangs up or the test releases it.
class RecordedSessions {
 public:
  // `desktop` is empty for a session admitted through a receiver pin and holds the lease's
  // authorization for a desktop session.
  struct Seen {
    std::string peer;
    std::optional<DesktopEngineAuthorization> desktop;
  };

  // The callable captures `this`, so the recorder has to outlive the server that holds it. It
  // blocks its caller for the length of the session: returning is what tells the server that the
  // session is over.
  EngineSessionRunner runner() {
    return [this](int socket, in_addr peer, const std::optional<DesktopEngineAuthorization>& desktop) {
      // Zero-filled, so a failed conversion leaves an empty string rather than stray bytes.
      char text[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &peer, text, sizeof text);
      std::size_t index;
      {
        // The index is read and the entry pushed under one lock, so a session's index is its
        // position in `seen_` and the number that release() takes.
        std::lock_guard lock(mutex_);
        index = seen_.size();
        seen_.push_back({text, desktop});
      }
      changed_.notify_all();
      // The lock is not held between checks, and each poll lasts at most 10 ms, so a release is
      // noticed within about that time even when the socket stays silent.
      while (!released(index)) {
        pollfd watched{socket, POLLIN, 0};
        // poll also reports a hang-up or an error, though only POLLIN is asked for; the recv below
        // tells these apart from data. Data is dropped a byte at a time and keeps the session
        // alive.
        if (::poll(&watched, 1, 10) == 1) {
          char byte;
          if (::recv(socket, &byte, 1, MSG_DONTWAIT) <= 0) break;  // hung up
        }
      }
      std::lock_guard lock(mutex_);
      // Counted before the runner returns, so a test that has seen the end may still find the
      // server holding the client for a moment.
      ++ended_;
      changed_.notify_all();
    };
  }

  // Counts all sessions started so far, those already ended included, and returns at once if there
  // are enough. The timeout is only an upper limit; false means it ran out.
  bool waitForSessions(std::size_t count, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return seen_.size() >= count; });
  }
  // Cumulative like waitForSessions(): with two sessions started, a count of 2 means that both are
  // over.
  bool waitForEnded(std::size_t count, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ended_ >= count; });
  }
  // May come before the session starts, since the flag waits in the map under that index. Nothing
  // is notified because the runner polls for it.
  void release(std::size_t index) {
    std::lock_guard lock(mutex_);
    released_[index] = true;
  }
  // Returns a copy, so the caller can read it without the lock while later sessions are still
  // being added.
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // The subscript inserts false for an index not seen before, so even this query changes the map
  // and needs the lock.
  bool released(std::size_t index) {
    std::lock_guard lock(mutex_);
    return released_[index];
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Seen> seen_;
  std::map<std::size_t, bool> released_;
  std::size_t ended_ = 0;
};

// The baseline that a desktop lease accepts; tests change one field at a time from here, so a
// refusal has one possible cause. The display has to be the one the lease fixture grants.
StreamProfile desktopProfile(std::int64_t bitrateMbps = 20) {
  StreamProfile profile;
  profile.width = 1920;
  profile.height = 1080;
  profile.fps = 60;
  profile.bitrateMbps = bitrateMbps;
  profile.videoCodec = StreamVideoCodec::h264;
  profile.source.mode = StreamSourceMode::display;
  profile.source.displayID = lease_test::kDisplay;
  profile.source.title = "Display 1";
  return profile;
}

class EngineServerTest : public testing::Test {
 protected:
  // Builds the server without starting it: each test chooses when, or whether, to call start().
  // The closures capture the fixture and read its state at call time, so pins and pairings made
  // later still count.
  EngineServerTest() {
    EngineServerEnvironment environment;
    environment.address = "127.0.0.1";
    // Port 0 lets the kernel pick a free port, so parallel runs do not collide; the tests read the
    // real one from port().
    environment.port = 0;
    environment.tlsParameters = [this] { return host_.parameters(); };
    environment.pinnedFingerprint = [this](const std::string& address) -> std::optional<std::string> {
      // Tests change the pins while the server is running, so both sides take the lock. An address
      // without an entry gives nullopt, which means not pinned.
      std::lock_guard lock(mutex_);
      const auto found = pins_.find(address);
      if (found == pins_.end()) return std::nullopt;
      return found->second;
    };
    // Opens the store anew for each call, on the folder and key that pairWith() writes with, so a
    // pairing stored after the server started is found.
    environment.hostStore = [this] { return std::make_unique<ZYLLocalStore>("host-1", kHostKey, "host", folder_); };
    // Built from the same folder, displays and key as in lease(), so the server reads the leases
    // that the tests publish.
    environment.leases = lease_test::environment(folder_, displays_, kHostKey);
    environment.injector = input_.injector();
    environment.session = sessions_.runner();
    server_ = std::make_unique<EngineServer>(std::move(environment));
    // Only the status callback is set. Its texts arrive through the main queue, which statuses()
    // drains on the test's thread, so `statuses_` has no lock.
    server_->setCallbacks({[this](const std::string& text) { statuses_.push_back(text); }, {}, {}, {}});
  }
  // Stops the server while the members its callbacks use still exist; this body runs before any of
  // them is destroyed.
  ~EngineServerTest() override { server_->stop(); }

  // One fingerprint per address: a second pin for the same address replaces the first.
  void pin(const std::string& address, const std::string& fingerprint) {
    std::lock_guard lock(mutex_);
    pins_[address] = fingerprint;
  }

  // The host's stored pairing with `player`, as a desktop lease needs it.
  ZYLLocalRecord pairWith(const test::HostIdentity& player) {
    return lease_test::pairedRecord(folder_, kHostKey, player.fingerprint());
  }

  // A published lease for `player` at 127.0.0.1 on display 1.
  DesktopEngineAuthorization lease(const test::HostIdentity& player) {
    return lease_test::publishedLease(folder_, lease_test::environment(folder_, displays_, kHostKey), kHostKey,
                                      player.fingerprint());
  }

  // A player's TLS connection to the server, started in the background: the
  // handshake completes only when the server's queue reaches it.
  std::future<std::unique_ptr<ZYLTLSConnection>> dial(const test::HostIdentity& player) {
    // Read before the thread starts, and valid only after start(): port() is empty on a server
    // that is not listening.
    const auto port = *server_->port();
    // The async policy forces a thread of its own; a deferred task would run only at get(), and
    // tests that first wait for a session would wait in vain. `player` is captured by reference
    // and must outlive the future, whose destructor waits for the task.
    return std::async(std::launch::async, [&player, port] {
      auto connection = std::make_unique<ZYLTLSConnection>("127.0.0.1", port, player.parameters());
      // An exception from the constructor or from start() is kept in the future and thrown again
      // by get().
      connection->start(15s);
      return connection;
    });
  }

  // A plain TCP connection to the server from a loopback address of its own.
  platform::UniqueFd dialFrom(const std::string& source) { return test::dialLoopbackFrom(source, *server_->port()); }

  // Whether the server closed a connection (that sent nothing) in time.
  static bool closedWithin(const platform::UniqueFd& socket, std::chrono::milliseconds timeout) {
    // No event in time means still open. With 0 ms this is an instant check of the present state.
    pollfd watched{socket.get(), POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(timeout.count())) != 1) return false;
    char byte;
    // Zero is an orderly close and a negative result a reset, so both count as closed; a byte
    // received counts as open.
    return ::recv(socket.get(), &byte, 1, MSG_DONTWAIT) <= 0;
  }

  // Status texts posted so far.
  std::vector<std::string> statuses() {
    // Without this, posted texts stay queued and `statuses_` looks empty, so tests read the texts
    // through here and not from the member.
    mainQueue_.runPending();
    return statuses_;
  }
  // Status texts once `count` have been posted, or after 10 s: a refusal is
  // posted from the server's thread, after the peer's connection has ended.
  std::vector<std::string> statusesAfter(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Each pass drains the main queue through statuses(); sleeping alone would never deliver a
    // text.
    while (statuses().size() < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    return statuses();
  }
  // The prefix is part of the text compared, so it has to match the server's wording exactly.
  static std::string refusal(const ZYLSecureControlError& error) {
    return "Koneksi TLS media ditolak: " + error.description();
  }

  // Half a ClientHello from 127.0.0.1, then one stranger more than there
  // are places.
  void expectTheExpectedAddressKeepsItsPlace() {
    // The clock stands still: only a newcomer can take a place.
    platform::ScopedTestClock clock;
    // Dialled before the strangers, which makes it the first candidate if age alone decided who
    // has to go.
    const auto expected = dialFrom("127.0.0.1");
    // 0x16 is the type byte of a TLS handshake record: the server sees a handshake begun but never
    // gets the rest.
    ASSERT_EQ(::send(expected.get(), "\x16", 1, MSG_NOSIGNAL), 1);
    std::vector<platform::UniqueFd> strangers;
    const std::size_t share = EngineServer::kAdmission.placesPerAddress;
    for (std::size_t i = 0; i <= EngineServer::kAdmission.places; ++i)
      strangers.push_back(dialFrom("127.0.1." + std::to_string(2 + i / share)));
    EXPECT_TRUE(closedWithin(strangers.front(), 2s)) << "the oldest stranger made room";
    // Checked after the stranger's close was seen, so the server has already chosen whom to drop.
    EXPECT_FALSE(closedWithin(expected, 0ms));
  }

  // One key for the store, the lease environment and the pairing helpers, so that all of them work
  // on the same records.
  static inline const std::string kHostKey = std::string(64, 'a');
  platform::TestMainQueue mainQueue_;
  test::TempFolder temporary_;
  // Initialized from `temporary_`, so it has to be declared after it.
  std::filesystem::path folder_ = temporary_.path() / "Desktop";
  std::shared_ptr<platform::FakeDisplayService> displays_ = lease_test::displays();
  input_test::Parts input_;
  test::HostIdentity host_;
  test::HostIdentity player_;
  // Guards `pins_` alone.
  std::mutex mutex_;
  std::map<std::string, std::string> pins_;
  RecordedSessions sessions_;
  std::vector<std::string> statuses_;
  // Declared last, so it is destroyed first, before the recorder, pins and folder that its
  // callbacks refer to.
  std::unique_ptr<EngineServer> server_;
};

// The state word follows what the server holds: an arming gives "available", a configuration
// outranks it with "starting", and a stop clears both together with the port.
TEST_F(EngineServerTest, StartsOneListenerAndReportsItsStateWord) {
  EXPECT_EQ(server_->discoveryState(), "offline");
  server_->start();
  const auto port = server_->port();
  ASSERT_TRUE(port);
  server_->start();
  EXPECT_EQ(server_->port(), port) << "a second start keeps the listener";

  EXPECT_EQ(server_->discoveryState(), "offline") << "running but nothing armed";
  server_->armForReceiver(7, desktopProfile());
  EXPECT_EQ(server_->discoveryState(), "available");
  server_->configure(7, desktopProfile());
  EXPECT_EQ(server_->discoveryState(), "starting");

  server_->stop();
  EXPECT_EQ(server_->discoveryState(), "offline");
  EXPECT_FALSE(server_->hasArmedReceiver()) << "stop forgets the arming";
  EXPECT_FALSE(server_->hasConfiguredSession());
  EXPECT_EQ(server_->port(), std::nullopt);
}

// Uses a server of its own, since the port is fixed at construction. It gets no session runner and
// no leases, because no connection can reach it.
TEST_F(EngineServerTest, APortInUseFailsTheStartAndLeavesItOffline) {
  test::LoopbackAcceptor taken;
  EngineServerEnvironment environment;
  environment.address = "127.0.0.1";
  environment.port = taken.port();
  environment.tlsParameters = [this] { return host_.parameters(); };
  environment.injector = input_.injector();
  const auto server = std::make_unique<EngineServer>(std::move(environment));
  // Configured before the start, so that the last check shows a failed start dropping what was set
  // up earlier.
  server->configure(9, desktopProfile());
  try {
    server->start();
    ADD_FAILURE() << "started on a taken port";
  } catch (const ZYLProtocolError& error) {
    // The expected text is fixed: it names 48300 whatever port the acceptor got.
    EXPECT_EQ(error, ZYLProtocolError::socket("Port TLS 48300 sedang dipakai atau tidak tersedia"));
  }
  EXPECT_EQ(server->discoveryState(), "offline");
  EXPECT_EQ(server->port(), std::nullopt);
  EXPECT_FALSE(server->hasArmedReceiver());
}

TEST_F(EngineServerTest, AdmitsAPinnedReceiverAndRefusesOthersWithoutTouchingTheArming) {
  server_->start();
  server_->armForReceiver(42, desktopProfile());
  const test::HostIdentity stranger;

  // Not pinned at all, then pinned to another key.
  for (const test::HostIdentity* who : std::array<const test::HostIdentity*, 2>{&stranger, &player_}) {
    // The refusal may surface in the handshake or only at the first read, because a TLS client can
    // finish its side before the server has judged its certificate. get() and readLine() therefore
    // stand in one expression, and a throw from either counts.
    auto refused = dial(*who);
    EXPECT_ANY_THROW(refused.get()->readLine(16, 5s));
  }
  // Now the address is pinned but to another key, which shows that a known address alone does not
  // admit anyone.
  pin("127.0.0.1", stranger.fingerprint());
  {
    auto refused = dial(player_);
    EXPECT_ANY_THROW(refused.get()->readLine(16, 5s));
  }
  // A stranger's refusal is the log's, never the status line's.
  EXPECT_TRUE(statuses().empty());
  EXPECT_TRUE(sessions_.seen().empty());
  EXPECT_TRUE(server_->hasArmedReceiver()) << "a refused connection changes no arming";
  EXPECT_EQ(server_->discoveryState(), "available");

  // Replaces the stranger's pin; the arming made before the three refusals is the one that admits
  // this player.
  pin("127.0.0.1", player_.fingerprint());
  auto admitted = dial(player_);
  ASSERT_TRUE(sessions_.waitForSessions(1));
  EXPECT_EQ(sessions_.seen()[0].peer, "127.0.0.1");
  // No authorization: a pinned receiver's session is not a desktop session.
  EXPECT_EQ(sessions_.seen()[0].desktop, std::nullopt);
  EXPECT_EQ(server_->discoveryState(), "streaming");
  EXPECT_TRUE(server_->hasActiveClient());

  // get() hands over the only owner, so the connection is also destroyed at the end of this
  // statement.
  admitted.get()->cancel();  // the player hangs up
  ASSERT_TRUE(sessions_.waitForEnded(1));
  // The recorder counts the end just before it returns to the server, which clears the client only
  // afterwards; so this polls for up to 200 times 10 ms, or 2 s.
  for (int attempt = 0; attempt < 200 && server_->hasActiveClient(); ++attempt) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(server_->hasActiveClient());
}

TEST_F(EngineServerTest, RefusesAPinnedReceiverWhoseKeyIsALocallyPairedPlayer) {
  server_->start();
  server_->armForReceiver(42, desktopProfile());
  pin("127.0.0.1", player_.fingerprint());
  // Address, key and arming are all right for admission, so the stored pairing is the only thing
  // left that can cause the refusal. A paired player has to come in through a lease.
  pairWith(player_);
  auto refused = dial(player_);
  EXPECT_ANY_THROW(refused.get()->readLine(16, 5s));
  EXPECT_TRUE(statuses().empty());
  EXPECT_TRUE(sessions_.seen().empty());
}

TEST_F(EngineServerTest, AdmitsOnlyTheLeasedPlayerWhileADesktopSessionIsConfigured) {
  server_->start();
  const auto authorization = lease(player_);
  // Needs the lease already published, which lease() has done.
  ASSERT_TRUE(server_->configureDesktop(authorization, desktopProfile()));
  const auto ownership = server_->desktopOwnership();
  ASSERT_TRUE(ownership);
  EXPECT_EQ(ownership->session, authorization.session);
  EXPECT_EQ(ownership->generation, authorization.generation);

  const test::HostIdentity stranger;
  pin("127.0.0.1", stranger.fingerprint());  // a receiver pin does not help a desktop session
  auto refused = dial(stranger);
  EXPECT_ANY_THROW(refused.get()->readLine(16, 5s));
  EXPECT_TRUE(statuses().empty());

  // The pin for this address still holds the stranger's fingerprint, so the player gets in on the
  // lease alone.
  auto admitted = dial(player_);
  ASSERT_TRUE(sessions_.waitForSessions(1));
  EXPECT_EQ(sessions_.seen()[0].desktop, authorization);
  EXPECT_EQ(server_->discoveryState(), "streaming");

  // Another generation leaves it running; the right one ends it.
  EXPECT_FALSE(server_->stopDesktop(authorization.session, std::string(32, 'e')));
  // This wait is expected to time out, so its full 200 ms are spent on a passing run; hence the
  // short limit.
  EXPECT_FALSE(sessions_.waitForEnded(1, 200ms));
  // The test never releases the recorded session, so it ends only because the server closes its
  // socket.
  EXPECT_TRUE(server_->stopDesktop(authorization.session, authorization.generation));
  EXPECT_TRUE(sessions_.waitForEnded(1));
  EXPECT_FALSE(server_->desktopOwnership());
  EXPECT_FALSE(server_->hasArmedReceiver());
}

TEST_F(EngineServerTest, TheLeasedPlayerIsToldOfARevocationOnceItsLeaseIsWithdrawn) {
  server_->start();
  const auto authorization = lease(player_);
  ASSERT_TRUE(server_->configureDesktop(authorization, desktopProfile()));
  // The lease is withdrawn in the store after the server took its configuration, so a refusal
  // shows that the lease is read again when the player connects.
  authorization.fence(lease_test::environment(folder_, displays_, kHostKey));
  auto refused = dial(player_);
  EXPECT_ANY_THROW(refused.get()->readLine(16, 5s));
  // Unlike a stranger, the leased player's refusal reaches the status line. Comparing the whole
  // list also rules out a second text.
  EXPECT_EQ(statusesAfter(1), std::vector{refusal(ZYLSecureControlError::accessRevoked())});
  EXPECT_TRUE(sessions_.seen().empty());
}

TEST_F(EngineServerTest, ArmingAndDisarmingWaitWhileASessionIsConfiguredOrConnected) {
  server_->start();
  // A configuration counts as an arming too, so hasArmedReceiver() is true below although the arm
  // call that follows is ignored.
  server_->configure(5, desktopProfile());
  server_->armForReceiver(6, desktopProfile());
  server_->disarmReceiverIfIdle();
  EXPECT_TRUE(server_->hasArmedReceiver()) << "configured: neither arm nor disarm";
  EXPECT_EQ(server_->discoveryState(), "starting");

  // Connected, after the configuration was consumed elsewhere.
  server_->endConfiguredSession();
  server_->armForReceiver(8, desktopProfile());
  pin("127.0.0.1", player_.fingerprint());
  auto connected = dial(player_);
  ASSERT_TRUE(sessions_.waitForSessions(1));
  server_->armForReceiver(9, desktopProfile());
  server_->disarmReceiverIfIdle();
  EXPECT_TRUE(server_->hasArmedReceiver()) << "connected: neither arm nor disarm";

  server_->stopActiveSession();
  // The first check that the arming survived has to come after the session's end, and the disarm
  // after that, when nothing is connected any more.
  ASSERT_TRUE(sessions_.waitForEnded(1));
  EXPECT_TRUE(server_->hasArmedReceiver()) << "stopping the session keeps the arming";
  server_->disarmReceiverIfIdle();
  EXPECT_FALSE(server_->hasArmedReceiver());
}

// Handshakes may overlap, but sessions run one at a time: the second player finishes its handshake
// and then waits for the first session's place.
TEST_F(EngineServerTest, ASecondConnectionIsAdmittedOnlyAfterTheFirstSessionEnds) {
  server_->start();
  server_->armForReceiver(42, desktopProfile());
  pin("127.0.0.1", player_.fingerprint());
  auto first = dial(player_);
  ASSERT_TRUE(sessions_.waitForSessions(1));
  auto second = dial(player_);
  // Waits without get(), so the future keeps the second connection open until the first session is
  // over.
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready) << "its handshake does not wait for the session";
  EXPECT_FALSE(sessions_.waitForSessions(2, 300ms)) << "its admission does";

  // Ends the first session from the server's side while its player is still connected.
  sessions_.release(0);
  ASSERT_TRUE(sessions_.waitForSessions(2));
  EXPECT_NO_THROW(second.get());
  // Session 1 is never released, so the second end counted below can come only from stop().
  server_->stop();
  EXPECT_TRUE(sessions_.waitForEnded(2)) << "stop ends the running session";
}

// Idle peers that never start their handshake, from two other loopback
// networks, each as many as they like: a player's handshake goes by them.
TEST_F(EngineServerTest, IdleConnectionsDoNotDelayAPinnedPlayer) {
  // The clock stands still: no deadline ends the idle peers meanwhile.
  platform::ScopedTestClock clock;
  server_->start();
  server_->armForReceiver(42, desktopProfile());
  pin("127.0.0.1", player_.fingerprint());
  std::vector<platform::UniqueFd> idle;
  for (const char* source : {"127.0.1.2", "127.0.2.3"}) {
    // Sixteen from each source, 32 in all, is meant to exceed the share of one address, so the
    // server has to turn some away.
    for (int i = 0; i < 16; ++i) idle.push_back(dialFrom(source));
  }
  std::this_thread::sleep_for(200ms);  // all of them reached the listener

  auto player = dial(player_);
  ASSERT_TRUE(sessions_.waitForSessions(1, 10s));
  EXPECT_NO_THROW(player.get());
  // Admitted while the idle peers still hold their places: it never waited
  // for their handshakes to run out.
  const auto open = std::count_if(idle.begin(), idle.end(), [](const auto& socket) { return !closedWithin(socket, 0ms); });
  // Exactly the share of each source is still open. With a share of 4, 8 of the 32 sockets would
  // be open and 24 closed. Fewer would mean that idle peers were dropped to let the player in.
  EXPECT_EQ(open, 2 * static_cast<long>(EngineServer::kAdmission.placesPerAddress));
  EXPECT_EQ(sessions_.seen().at(0).peer, "127.0.0.1");
}

// A connection from the address a lease or an armed cast names keeps its
// place while strangers from other addresses fill every place and push
// each other out: it is the oldest, and still it stays.
TEST_F(EngineServerTest, TheAddressALeaseNamesKeepsItsPlaceWhenEveryPlaceIsTaken) {
  server_->start();
  // No pin is set here, so the expected address can come only from the lease.
  ASSERT_TRUE(server_->configureDesktop(lease(player_), desktopProfile()));
  expectTheExpectedAddressKeepsItsPlace();
}

TEST_F(EngineServerTest, TheAddressAnArmedCastNamesKeepsItsPlaceWhenEveryPlaceIsTaken) {
  server_->start();
  server_->armForReceiver(42, desktopProfile());
  pin("127.0.0.1", player_.fingerprint());
  expectTheExpectedAddressKeepsItsPlace();
}

TEST_F(EngineServerTest, AHundredRefusedHandshakesLeaveTheStatusLineAsItWas) {
  server_->start();
  server_->armForReceiver(42, desktopProfile());
  pin("127.0.0.1", player_.fingerprint());
  const test::HostIdentity stranger;
  // Fifty peers that do not speak TLS alternate with fifty that do but hold an unknown key. Each
  // is seen to be refused before the next one dials, so they never compete for places.
  for (int i = 0; i < 100; ++i) {
    if (i % 2 == 0) {
      // Not TLS at all.
      const auto socket = dialFrom("127.0.0.2");
      // 18 bytes: 14 for the request line and 4 for the two line ends, without the string's
      // terminating zero.
      ASSERT_EQ(::send(socket.get(), "GET / HTTP/1.1\r\n\r\n", 18, MSG_NOSIGNAL), 18);
      EXPECT_TRUE(closedWithin(socket, 10s));
    } else {
      auto refused = dial(stranger);
      EXPECT_ANY_THROW(refused.get()->readLine(16, 5s));
    }
  }
  EXPECT_TRUE(statuses().empty());
  // The refused TLS peers came from this same address, so their failures must not count against
  // the player.
  auto admitted = dial(player_);
  ASSERT_TRUE(sessions_.waitForSessions(1));
}

// The server is never started: a desktop configuration is checked against the stored lease and
// needs no listener.
TEST_F(EngineServerTest, ConfiguresOnlyADesktopOnItsLeasedDisplayWithinTheFixedProfile) {
  const auto authorization = lease(player_);
  struct Case {
    const char* what;
    // Edits copies of the baseline profile and the authorization, so the cases do not affect each
    // other.
    std::function<void(StreamProfile&, DesktopEngineAuthorization&)> change;
    bool configured;
  };
  // The bitrate bounds are inclusive: 10 and 40 pass, 9 and 41 do not. Without granted media only
  // H.264 at 60 fps passes; HEVC needs a lease whose media names it.
  const Case cases[] = {
      {"1080p60 H.264 at 20", [](auto&, auto&) {}, true},
      {"10 Mbit/s", [](auto& p, auto&) { p.bitrateMbps = 10; }, true},
      {"40 Mbit/s", [](auto& p, auto&) { p.bitrateMbps = 40; }, true},
      {"9 Mbit/s", [](auto& p, auto&) { p.bitrateMbps = 9; }, false},
      {"41 Mbit/s", [](auto& p, auto&) { p.bitrateMbps = 41; }, false},
      {"HEVC without media", [](auto& p, auto&) { p.videoCodec = StreamVideoCodec::hevc; }, false},
      {"30 fps without media", [](auto& p, auto&) { p.fps = 30; }, false},
      {"HDR", [](auto& p, auto&) { p.dynamicRange = StreamDynamicRange::hdr; }, false},
      {"a window", [](auto& p, auto&) { p.source.mode = StreamSourceMode::window; }, false},
      {"another display", [](auto& p, auto&) { p.source.displayID = 2; }, false},
      {"another player's address", [](auto&, auto& a) { a.address = "127.0.0.2"; }, false},
      {"granted media it matches",
       [](auto& p, auto& a) {
         a.media = smart::DesktopMediaProfile(1920, 1080, 60, 25, "normal", "hevc");
         p.videoCodec = StreamVideoCodec::hevc;
         p.bitrateMbps = 25;
       },
       true},
      {"granted media it does not match",
       [](auto& p, auto& a) {
         // The same grant as in the case before, but the profile keeps H.264, so only the codec
         // differs.
         a.media = smart::DesktopMediaProfile(1920, 1080, 60, 25, "normal", "hevc");
         p.videoCodec = StreamVideoCodec::h264;
         p.bitrateMbps = 25;
       },
       false},
  };
  for (const auto& c : cases) {
    auto profile = desktopProfile();
    auto changed = authorization;
    c.change(profile, changed);
    // A media grant counts only if the stored lease has it too, so these cases publish their
    // changed copy. The changed address is not published and therefore disagrees with the stored
    // lease.
    if (changed.media) changed.publish(lease_test::environment(folder_, displays_, kHostKey));
    EXPECT_EQ(server_->configureDesktop(changed, profile), c.configured) << c.what;
    EXPECT_EQ(server_->hasConfiguredSession(), c.configured) << c.what;
    // Clears an accepted configuration; otherwise the next case would be refused because a session
    // is already configured.
    server_->endConfiguredSession();
    // Puts the original lease back after a case that published its own.
    authorization.publish(lease_test::environment(folder_, displays_, kHostKey));
  }
  // A second desktop session waits until the first is ended.
  ASSERT_TRUE(server_->configureDesktop(authorization, desktopProfile()));
  // Same lease and same profile as the accepted call, so only the standing configuration can be
  // the reason.
  EXPECT_FALSE(server_->configureDesktop(authorization, desktopProfile()));
}

// Each check spoils one field and restores it before the next, so every mismatch has a single
// cause.
TEST(NativeDesktopMedia, MatchesSizeRateBitrateAndCodec) {
  const smart::DesktopMediaProfile media(2560, 1440, 120, 50, "normal", "hevc");
  StreamProfile profile;
  profile.width = 2560;
  profile.height = 1440;
  profile.fps = 120;
  profile.bitrateMbps = 50;
  profile.videoCodec = StreamVideoCodec::hevc;
  EXPECT_TRUE(matchesNativeDesktopMedia(profile, media));
  // `automatic` is not resolved to the codec of the media; the profile has to name it.
  profile.videoCodec = StreamVideoCodec::automatic;
  EXPECT_FALSE(matchesNativeDesktopMedia(profile, media));
  profile.videoCodec = StreamVideoCodec::hevc;
  profile.fps = 60;
  EXPECT_FALSE(matchesNativeDesktopMedia(profile, media));
  auto av1 = media;
  av1.codec = "av1";
  profile.fps = 120;
  // Size, rate and bitrate agree again here, so HEVC against "av1" is the only difference.
  EXPECT_FALSE(matchesNativeDesktopMedia(profile, av1));
}

TEST(HostIdentity, KeepsAPrefixedClientIDAndReplacesAnyOther) {
  test::TempFolder folder;
  // Defaults kept in a temporary folder, so the test neither reads nor replaces the ID of the
  // machine it runs on.
  platform::UserDefaults defaults("test.client-id", folder.path());
  const auto made = HostIdentity::clientID(defaults);
  EXPECT_TRUE(made.starts_with("mac:"));
  // 4 characters for the prefix and 36 for a UUID in its usual text form.
  EXPECT_EQ(made.size(), 40U);
  EXPECT_EQ(defaults.string("hostClientID"), made);
  EXPECT_EQ(HostIdentity::clientID(defaults), made);

  // Only the prefix is checked: what follows need not be a UUID for the stored ID to be kept.
  defaults.set("hostClientID", "mac:not-a-uuid");
  EXPECT_EQ(HostIdentity::clientID(defaults), "mac:not-a-uuid");
  defaults.set("hostClientID", "linux:1234");
  const auto replaced = HostIdentity::clientID(defaults);
  EXPECT_NE(replaced, "linux:1234");
  EXPECT_TRUE(replaced.starts_with("mac:"));
}

}  // namespace
}  // namespace zyl::host
