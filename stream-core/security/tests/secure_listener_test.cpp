/*
 * Drives a TLS listener over loopback and checks which connections reach its handler, which are
 * closed unseen, and what cancelling or destroying it leaves running. Handler results hold either
 * a connection or an error, and many tests collect them in an AcceptedQueue. Raw TCP sockets play
 * peers that stay silent or stall, while ZYLSecureConnection::connect plays real devices; a
 * completed connection also serves as proof that earlier sockets were accepted. Deadlines are
 * reached by advancing a ScopedTestClock, whereas limits and destruction are watched in real time.
 * Some tests run a helper program as the other end and follow it through the lines it prints.
 */
#include "stream-core/security/secure_listener.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using test::bytesOf;

class SecureListener : public ::testing::Test {
 protected:
  test::TlsPeers peers_;
  // Never run: the raw sockets use blocking calls only. As a fixture member it outlives the
  // sockets that the tests create from it.
  asio::io_context rawContext_;

  // A TCP client that never starts a handshake.
  asio::ip::tcp::socket silentClient(std::uint16_t port) {
    asio::ip::tcp::socket socket(rawContext_);
    // Returns when the system has completed the TCP connection, which can be before the listener
    // accepts it. Tests that depend on the accept need further proof.
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    return socket;
  }
  // A TCP client that starts a ClientHello and never finishes it.
  asio::ip::tcp::socket stalledClient(std::uint16_t port) {
    auto socket = silentClient(port);
    // The type byte of a TLS handshake record. It counts as a first byte, but the rest of the
    // record header is missing, so the handshake can only wait.
    const std::uint8_t recordType = 0x16;
    asio::write(socket, asio::buffer(&recordType, 1));
    return socket;
  }
};

// A client socket has seen its listener close the connection.
bool closedByListener(asio::ip::tcp::socket& socket) {
  // Blocks until something arrives. A reset counts as closed as well, because TCP may send one
  // when a socket is closed with unread data; a byte of data gives false.
  std::error_code error;
  std::uint8_t byte;
  socket.read_some(asio::buffer(&byte, 1), error);
  return error == asio::error::eof || error == asio::error::connection_reset;
}

TEST_F(SecureListener, PortZeroReportsTheBoundPort) {
  test::AcceptedQueue queue;
  auto listener = ZYLSecureListener::create(0, peers_.server, peers_.serverStore, ZYLPeerTrustPolicy::pairing(""), 10s,
                                            queue.handler(), "127.0.0.1");
  // There is no port to report until start() has bound the socket, even though create() was given
  // a number.
  EXPECT_FALSE(listener->port());
  listener->start();
  ASSERT_TRUE(listener->port());
  EXPECT_NE(*listener->port(), 0);
  auto client = ZYLSecureConnection::connect("127.0.0.1", *listener->port(), peers_.client, peers_.clientStore,
                                             ZYLPeerTrustPolicy::pairing(""), 10s);
  EXPECT_EQ(client->peerFingerprint(), peers_.server.fingerprint());
  ASSERT_TRUE(queue.pop());
}

TEST_F(SecureListener, PortInUseFailsStartWithANetworkError) {
  test::AcceptedQueue queue;
  auto first = test::startListener(peers_.server, peers_.serverStore, ZYLPeerTrustPolicy::pairing(""), queue);
  auto second = ZYLSecureListener::create(*first->port(), peers_.server, peers_.serverStore,
                                          ZYLPeerTrustPolicy::pairing(""), 10s, queue.handler(), "127.0.0.1");
  try {
    // The clash appears here and not in create(), which stands outside the try block and has to
    // succeed with the occupied port.
    second->start();
    FAIL() << "two listeners on one port";
  } catch (const ZYLSecureTransportError& error) {
    EXPECT_EQ(error.kind(), ZYLSecureTransportError::Case::network);
    EXPECT_FALSE(error.description().empty());
  }
}

TEST_F(SecureListener, HandshakeThatNeverFinishesReachesTheHandlerAsTimeout) {
  test::AcceptedQueue queue;
  auto listener =
      test::startListener(peers_.server, peers_.serverStore, ZYLPeerTrustPolicy::pairing(""), queue, 30s);
  // Installed before the client connects, so the 30 s for its handshake pass only as the loop
  // below advances them.
  platform::ScopedTestClock clock;
  auto socket = stalledClient(*listener->port());
  std::optional<ZYLSecureListener::Result> result;
  while (!(result = queue.pop(20ms))) clock.advance(5s);
  // The peer did send a first byte, so the handler is told of the time-out. The next test shows
  // the contrast for a peer that sent nothing.
  EXPECT_EQ(test::errorOf<ZYLSecureTransportError>(*result), ZYLSecureTransportError::timeout());
  EXPECT_TRUE(closedByListener(socket));
}

TEST_F(SecureListener, APeerThatNeverSpeaksIsClosedAtTheFirstByteDeadlineUnseenByTheHandler) {
  test::AcceptedQueue queue;
  auto listener = test::startListener(peers_.server, peers_.serverStore, ZYLPeerTrustPolicy::pairing(""), queue, 30s);
  platform::ScopedTestClock clock;
  // Has to connect before the completed client below, since the proof rests on connections being
  // accepted in order.
  auto socket = silentClient(*listener->port());
  // Accepted (a completed connection behind it proves the accept loop got
  // there) and then given its first-byte time.
  auto ready = ZYLSecureConnection::connect("127.0.0.1", *listener->port(), peers_.client, peers_.clientStore,
                                            ZYLPeerTrustPolicy::pairing(""), 3600s);
  // Takes the completed connection's own result out of the queue, so that anything found there
  // later would come from the silent peer.
  ASSERT_TRUE(queue.pop());
  // One step by the exact deadline is enough; the handshake limit of 30 s is not what is tested
  // here.
  clock.advance(ZYLSecureListener::kFirstByteTime);
  EXPECT_TRUE(closedByListener(socket));
  // The handler must hear nothing of this peer. The 100 ms give a stray result time to show up.
  EXPECT_FALSE(queue.pop(100ms));
}

TEST_F(SecureListener, SilentPeersOfOneAddressNeverHoldMoreThanTheirShare) {
  test::AcceptedQueue queue;
  // The long handshake limit keeps that time-out from being the reason why silent connections
  // close.
  auto listener = test::startListener(peers_.server, peers_.serverStore, ZYLPeerTrustPolicy::pairing(""), queue, 3600s);
  std::vector<asio::ip::tcp::socket> silent;
  for (std::size_t i = 0; i < 3 * ZYLSecureListener::kStandardPlacesPerAddress; ++i)
    silent.push_back(silentClient(*listener->port()));
  // A device from the same address still gets in: the oldest silent one
  // gives way to it, and every newer silent one to the next.
  auto client = ZYLSecureConnection::connect("127.0.0.1", *listener->port(), peers_.client, peers_.clientStore,
                                             ZYLPeerTrustPolicy::pairing(""), 10s);
  ASSERT_TRUE(queue.pop());
  // The device took one place of the share, so one fewer is left for silent peers. With a share of
  // 4, for example, 12 silent clients connect, the newest 3 stay and the first 9 are closed.
  const std::size_t kept = ZYLSecureListener::kStandardPlacesPerAddress - 1;
  for (std::size_t i = 0; i < silent.size(); ++i) {
    // A closed connection polls as readable because end of stream is there to be read. An open one
    // stays quiet, as the listener sends nothing to a silent client.
    pollfd poll{.fd = silent[i].native_handle(), .events = POLLIN, .revents = 0};
    const bool oldest = i < silent.size() - kept;
    // The older sockets come first and get up to 2 s each for their close to arrive. The kept ones
    // are then asked without waiting and must have nothing to report.
    EXPECT_EQ(::poll(&poll, 1, oldest ? 2000 : 0), oldest ? 1 : 0) << "silent connection " << i;
  }
}

TEST_F(SecureListener, CancelStopsAcceptingButRunningHandshakesStillEnd) {
  test::AcceptedQueue queue;
  auto listener = test::startListener(peers_.server, peers_.serverStore, ZYLPeerTrustPolicy::pairing(""), queue, 30s);
  const auto port = *listener->port();
  platform::ScopedTestClock clock;
  auto first = stalledClient(port);
  auto second = stalledClient(port);
  // Both are accepted (their handshakes wait) before the listener stops.
  // A completed TLS connection proves the accept loop reached them.
  auto ready = ZYLSecureConnection::connect("127.0.0.1", port, peers_.client, peers_.clientStore,
                                            ZYLPeerTrustPolicy::pairing(""), 3600s);
  // Time stands still, so neither stalled handshake can have timed out yet and this result belongs
  // to the completed connection. Holding it keeps the server's end open for the check after
  // cancel().
  auto readyResult = queue.pop();
  ASSERT_TRUE(readyResult);
  listener->cancel();

  int timeouts = 0;
  // Both stalled handshakes have to report, possibly in different rounds. Time advances only when
  // a round of 20 ms brought no result.
  while (timeouts < 2) {
    auto result = queue.pop(20ms);
    if (!result) {
      clock.advance(5s);
      continue;
    }
    EXPECT_EQ(test::errorOf<ZYLSecureTransportError>(*result), ZYLSecureTransportError::timeout());
    ++timeouts;
  }
  // The connection handed out before cancel() still works.
  std::get<0>(*readyResult)->send(bytesOf("still here\n"));
  EXPECT_EQ(ready->receiveLine(64, 10s), bytesOf("still here"));

  // Nobody accepts now.
  std::error_code error;
  asio::ip::tcp::socket late(rawContext_);
  // The error code overload is used because failure is expected: the port no longer takes even a
  // TCP connection.
  late.connect({asio::ip::make_address("127.0.0.1"), port}, error);
  EXPECT_TRUE(error);
}

TEST_F(SecureListener, HandlerRunsConcurrentlyForSeveralClients) {
  // Each handler call waits for the others: only concurrent calls finish.
  constexpr int kClients = 3;
  // The state that the handler captures is declared before the listener, so it is destroyed after
  // it.
  std::mutex mutex;
  std::condition_variable allIn;
  int inside = 0;
  std::promise<void> done;
  std::atomic<int> finished{0};
  auto listener = ZYLSecureListener::create(
      0, peers_.server, peers_.serverStore, ZYLPeerTrustPolicy::pairing(""), 10s, [&](ZYLSecureListener::Result) {
        std::unique_lock lock(mutex);
        ++inside;
        allIn.notify_all();
        // Waiting releases the mutex, which is what lets the other calls enter. The count never
        // goes down, so a call that wakes late still sees all three, and the 10 s limit stops a
        // lone call from waiting for good.
        allIn.wait_for(lock, 10s, [&] { return inside == kClients; });
        // Exactly one call sees the count reach 3, so the promise is set once; a second set_value
        // would throw.
        if (++finished == kClients) done.set_value();
      }, "127.0.0.1");
  listener->start();
  std::vector<std::shared_ptr<ZYLSecureConnection>> clients;
  for (int i = 0; i < kClients; ++i)
    clients.push_back(ZYLSecureConnection::connect("127.0.0.1", *listener->port(), peers_.client, peers_.clientStore,
                                                   ZYLPeerTrustPolicy::pairing(""), 10s));
  ASSERT_EQ(done.get_future().wait_for(20s), std::future_status::ready);
  std::lock_guard lock(mutex);
  EXPECT_EQ(inside, kClients);
}

TEST_F(SecureListener, ConnectionsBeyondTheLimitAreClosedAtOnce) {
  test::AcceptedQueue queue;
  // An owner's policy that would let every one of them wait.
  const auto patient = ZYLAdmissionPolicy::create("test", {1000, 1000, 3600s, 3600s});
  auto listener = ZYLSecureListener::create(0, peers_.server, peers_.serverStore, ZYLPeerTrustPolicy::pairing(""),
                                            3600s, queue.handler(), "127.0.0.1", patient);
  listener->start();
  constexpr std::size_t kSurplus = 5;
  std::vector<asio::ip::tcp::socket> idle;
  for (std::size_t i = 0; i < ZYLSecureListener::kMaximumConnections + kSurplus; ++i)
    idle.push_back(silentClient(*listener->port()));
  // The listener ends exactly the surplus, without waiting for their handshakes.
  const auto ended = [&] {
    // Polls without waiting and reads nothing, so a socket that has ended is counted again on each
    // call and the total does not shrink.
    std::size_t count = 0;
    for (auto& socket : idle) {
      pollfd poll{.fd = socket.native_handle(), .events = POLLIN, .revents = 0};
      if (::poll(&poll, 1, 0) == 1) ++count;
    }
    return count;
  };
  // Closes arrive some time after the connects, so the count is polled for up to 10 s in real
  // time.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (ended() < kSurplus && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  // Reaching the surplus is not enough. The extra pause would reveal a listener that goes on to
  // close connections within the limit.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ended(), kSurplus);
  // Neither the surplus nor the waiting connections have produced a result for the handler.
  EXPECT_FALSE(queue.pop(10ms));

  // A device that connects now is turned away too; once the idle ones leave it gets in.
  EXPECT_THROW(ZYLSecureConnection::connect("127.0.0.1", *listener->port(), peers_.client, peers_.clientStore,
                                            ZYLPeerTrustPolicy::pairing(""), 10s),
               ZYLSecureTransportError);
  // Destroying the sockets closes them, which is what frees the listener's places.
  idle.clear();
  std::shared_ptr<ZYLSecureConnection> client;
  // The listener learns of the closes in its own time, so early attempts may still be turned away.
  // Up to 100 tries with pauses of 50 ms leave it about 5 s or more.
  for (int attempt = 0; attempt < 100 && !client; ++attempt) {
    try {
      client = ZYLSecureConnection::connect("127.0.0.1", *listener->port(), peers_.client, peers_.clientStore,
                                            ZYLPeerTrustPolicy::pairing(""), 10s);
    } catch (const ZYLSecureTransportError&) {
      std::this_thread::sleep_for(50ms);
    }
  }
  EXPECT_TRUE(client);
}

TEST_F(SecureListener, DestroyingEndsHandlersBlockedInReads) {
  constexpr int kClients = 3;
  std::atomic<int> reading{0};
  std::atomic<int> ended{0};
  auto listener = ZYLSecureListener::create(
      0, peers_.server, peers_.serverStore, ZYLPeerTrustPolicy::pairing(""), 10s,
      [&](ZYLSecureListener::Result result) {
        // A result may hold an error, for which get_if gives null; std::get would throw inside the
        // handler.
        auto* connection = std::get_if<std::shared_ptr<ZYLSecureConnection>>(&result);
        if (!connection) return;
        // Counted just before the read, so the test can wait until all three handlers have got
        // this far before it destroys the listener.
        ++reading;
        try {
          (*connection)->receiveLine(64, 3600s);  // the clients never send a line
        } catch (const ZYLSecureTransportError&) {
        }
        // Reached only after the read has ended, so the count shows how many handlers were
        // released.
        ++ended;
      },
      "127.0.0.1");
  listener->start();
  // Holding the clients keeps their ends open, so the reads cannot end because a peer left.
  std::vector<std::shared_ptr<ZYLSecureConnection>> clients;
  for (int i = 0; i < kClients; ++i)
    clients.push_back(ZYLSecureConnection::connect("127.0.0.1", *listener->port(), peers_.client, peers_.clientStore,
                                                   ZYLPeerTrustPolicy::pairing(""), 10s));
  while (reading < kClients) std::this_thread::sleep_for(5ms);

  // Runs in its own thread so that a destructor that blocks shows up as a missed limit of 1 s and
  // does not hang the test.
  auto destroyed = std::async(std::launch::async, [&] { listener.reset(); });
  const bool returned = destroyed.wait_for(1s) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the destructor waited for handlers blocked in reads";
  if (!returned)
    for (auto& client : clients) client->close();  // lets the test end either way
  // Waits for the destructor to finish before the count is read. All handlers must have returned
  // by then, not merely have been told to stop.
  destroyed.get();
  EXPECT_EQ(ended, kClients);
}

TEST_F(SecureListener, DestroyingSparesConnectionsHandedOnAndTheCallersOwn) {
  // A handler hands its connection on and takes a moment to return while the
  // listener is destroyed: the connection is no longer the listener's to close.
  {
    std::promise<std::shared_ptr<ZYLSecureConnection>> handedOn;
    auto listener = ZYLSecureListener::create(
        0, peers_.server, peers_.serverStore, ZYLPeerTrustPolicy::pairing(""), 10s,
        [&](ZYLSecureListener::Result result) {
          // The promise receives a copy of the shared pointer while the handler still holds its
          // result. The pause keeps the handler running for a while, so the reset below can
          // overlap with it.
          handedOn.set_value(std::get<0>(result));
          std::this_thread::sleep_for(50ms);
        },
        "127.0.0.1");
    listener->start();
    auto client = ZYLSecureConnection::connect("127.0.0.1", *listener->port(), peers_.client, peers_.clientStore,
                                               ZYLPeerTrustPolicy::pairing(""), 10s);
    auto server = handedOn.get_future().get();
    listener.reset();
    // The line has to cross after the listener is gone, which shows that both ends are still open.
    server->send(bytesOf("kept\n"));
    EXPECT_EQ(client->receiveLine(64, 10s), bytesOf("kept"));
  }
  // A handler destroys the listener itself: that returns, and its own connection stays.
  {
    // Guards held, which the test's thread fills and the handler empties.
    std::mutex mutex;
    std::shared_ptr<ZYLSecureListener> held;
    auto listener = ZYLSecureListener::create(
        0, peers_.server, peers_.serverStore, ZYLPeerTrustPolicy::pairing(""), 10s,
        [&](ZYLSecureListener::Result result) {
          std::shared_ptr<ZYLSecureListener> last;
          {
            std::lock_guard lock(mutex);
            // The pointer is moved out under the lock but released after it, so the listener's
            // destructor does not run with the mutex held.
            last.swap(held);
          }
          last.reset();
          // Runs after the handler has given up the listener, on the connection that it was called
          // with.
          std::get<0>(result)->send(bytesOf("alive\n"));
        },
        "127.0.0.1");
    listener->start();
    // Read now because listener is empty after the move below.
    const auto port = *listener->port();
    {
      std::lock_guard lock(mutex);
      // Moving leaves the test without a reference of its own, so the handler's reset gives up the
      // last one held here. It is done before a client connects, so the handler finds held filled.
      held = std::move(listener);
    }
    auto client = ZYLSecureConnection::connect("127.0.0.1", port, peers_.client, peers_.clientStore,
                                               ZYLPeerTrustPolicy::pairing(""), 10s);
    EXPECT_EQ(client->receiveLine(64, 10s), bytesOf("alive"));
  }
}

// CPU time a process has used so far (user and system), from /proc.
std::chrono::duration<double> cpuTimeOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  // The command name may itself contain spaces or parentheses, so the split starts after the last
  // closing one; the 2 skips it and the space that follows.
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the parenthesised command name; utime and stime are the 12th and 13th.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int index = 1; index <= 13 && fields >> field; ++index)
    if (index >= 12) ticks += std::stod(field);
  // The times are counted in clock ticks. At 100 ticks per second, for example, 150 user and 50
  // system ticks make 2 s.
  return std::chrono::duration<double>(ticks / static_cast<double>(::sysconf(_SC_CLK_TCK)));
}

TEST_F(SecureListener, ShortOfDescriptorsItWaitsInsteadOfSpinningAndThenAcceptsAgain) {
  // The listener runs in a second process that takes every descriptor it may have.
  const auto helperKeychain = (peers_.identities.path() / "helper").string();
  test::ChildProcess helper(ZYL_TLS_PEER, {"starve", helperKeychain, "test.helper", "5"});
  const auto portLine = helper.readLine(20s);
  ASSERT_TRUE(portLine && portLine->starts_with("port ")) << portLine.value_or("nothing");
  // The number follows the five characters of "port ".
  const auto port = static_cast<std::uint16_t>(std::stoi(portLine->substr(5)));
  // Waiting for this line ensures that the helper has used up its descriptors before the next
  // connection arrives.
  const auto starved = helper.readLine(20s);
  ASSERT_TRUE(starved && starved->starts_with("starved ")) << starved.value_or("nothing");

  // A connection waiting in the backlog keeps the listening socket readable
  // while the helper has no descriptor to accept it with.
  asio::ip::tcp::socket waiting(rawContext_);
  // Succeeds without an accept, because the system completes the connection and queues it for the
  // listening socket.
  waiting.connect({asio::ip::make_address("127.0.0.1"), port});
  const auto cpuBefore = cpuTimeOf(helper.pid());
  const auto wallBefore = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(3s);
  // Both readings cover the same stretch of time. Over 3 s of waiting the helper may use at most
  // about 0.3 s of CPU.
  const auto cpu = cpuTimeOf(helper.pid()) - cpuBefore;
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
  // A spinning accept loop burns a whole core; waiting costs next to nothing.
  EXPECT_LT(cpu, wall / 10) << cpu.count() << " s of CPU in " << wall.count() << " s";

  // Connecting before the helper has its descriptors back would leave the client waiting on its
  // own limit of 10 s.
  EXPECT_EQ(helper.readLine(20s), "freed");
  auto client = ZYLSecureConnection::connect("127.0.0.1", port, peers_.client, peers_.clientStore,
                                             ZYLPeerTrustPolicy::pairing(""), 10s);
  EXPECT_EQ(helper.readLine(20s), "accepted " + peers_.client.fingerprint());
  // The helper ends by itself after this connection, and status 0 shows that it was content with
  // the run.
  EXPECT_EQ(helper.wait(20s), 0);
}

TEST_F(SecureListener, PlantedTrustRecordNeverLetsItsKeyIn) {
  // Another local user writes a binding of a paired device's id to their own
  // key into this user's keychain folder, which was left open to others.
  test::trustDevice(*peers_.serverStore, peers_.client.fingerprint(), "device-1");
  // Has its own keychain folder, so its key is unrelated to the identities in peers_.
  const ZYLDeviceIdentity intruder("test.intruder", platform::Keychain(peers_.identities.path() / "intruder"));
  const auto folder = peers_.trustKeychain.root();
  const auto itemsBefore = [&] {
    // Records the inode of each file before the new records are written. A file replaced under the
    // same name has a new inode, which is how the loop further down tells it from an untouched
    // one.
    std::map<std::filesystem::path, ino_t> items;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      struct stat info{};
      if (entry.is_regular_file() && ::stat(entry.path().c_str(), &info) == 0) items[entry.path()] = info.st_ino;
    }
    return items;
  }();
  // The items are laid out through the keychain, then the folder opened up
  // (the keychain itself writes nowhere others could).
  const platform::Keychain planter(folder);
  const std::string service = "test.server.device-access";
  // The two records cover both directions, from device id to key and from key to name, so the
  // refusal cannot be put down to half a binding.
  ASSERT_EQ(planter.setPassword(service, "device:device-1", platform::asBytes(intruder.fingerprint())), 0);
  ASSERT_EQ(planter.setPassword(service, "key:" + intruder.fingerprint(), platform::asBytes("Intruder")), 0);
  ::chmod(folder.c_str(), 0777);
  // What the other user wrote: new files, or files replaced under the same name.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat info{};
    if (!entry.is_regular_file() || ::stat(entry.path().c_str(), &info) != 0) continue;
    const auto before = itemsBefore.find(entry.path());
    // Same path and same inode: the file was there before and keeps its owner and mode.
    if (before != itemsBefore.end() && before->second == info.st_ino) continue;
    // Only a privileged process can give files away. In an ordinary run the owner stays the same,
    // and the open folder and file modes are what the listener meets.
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
    }
    ::chmod(entry.path().c_str(), 0644);  // as another user's umask leaves it
  }

  test::AcceptedQueue queue;
  auto listener =
      test::startListener(peers_.server, peers_.serverStore, ZYLPeerTrustPolicy::authorized("device-1"), queue);
  // connect may return before the listener's refusal reaches the client, so a read follows it. An
  // error from either call satisfies the check.
  EXPECT_THROW(ZYLSecureConnection::connect("127.0.0.1", *listener->port(), intruder, peers_.clientStore,
                                            ZYLPeerTrustPolicy::pairing(""), 10s)
                   ->receiveLine(16, 10s),
               ZYLSecureTransportError);
  // The refusal is also reported to the handler, as a result that holds no connection.
  const auto refused = queue.pop();
  ASSERT_TRUE(refused);
  EXPECT_FALSE(std::holds_alternative<std::shared_ptr<ZYLSecureConnection>>(*refused));
}

TEST_F(SecureListener, ListenerInASecondProcess) {
  const auto helperKeychain = peers_.identities.path() / "helper";
  // A first run only prints the fingerprint. The second process uses the same keychain folder and
  // name, so it presents the same key, and that is what the pin below relies on.
  const auto [status, fingerprintLine] = test::runToEnd(ZYL_TLS_PEER, {"fingerprint", helperKeychain.string(), "test.helper"});
  ASSERT_EQ(status, 0);
  // The fingerprint is 64 characters long; cutting there drops the line ending.
  const auto helperFingerprint = fingerprintLine.substr(0, 64);

  test::ChildProcess helper(ZYL_TLS_PEER,
                            {"listen", helperKeychain.string(), "test.helper", "local:" + peers_.client.fingerprint()});
  const auto portLine = helper.readLine(20s);
  ASSERT_TRUE(portLine && portLine->starts_with("port ")) << portLine.value_or("nothing");
  const auto port = static_cast<std::uint16_t>(std::stoi(portLine->substr(5)));

  // Pinned to the helper's key, as a paired device would be.
  auto connection = ZYLSecureConnection::connect(
      "127.0.0.1", port, peers_.client, peers_.clientStore,
      ZYLPeerTrustPolicy::local([&](const std::string& fingerprint) {
        // Throwing refuses the peer and returning accepts it, so the pin is simply this
        // comparison.
        if (fingerprint != helperFingerprint) throw ZYLSecureTransportError::peerRejected();
      }),
      20s);
  EXPECT_EQ(connection->peerFingerprint(), helperFingerprint);
  EXPECT_EQ(helper.readLine(20s), "accepted " + peers_.client.fingerprint());
  // Two lines in one send, one ending in a line feed and one with a carriage return before it. The
  // helper has to send them back as separate lines.
  connection->send(bytesOf("first line\nsecond\r\n"));
  EXPECT_EQ(connection->receiveLine(64, 20s), bytesOf("first line"));
  EXPECT_EQ(connection->receiveLine(64, 20s), bytesOf("second"));
  // The helper serves this connection until it ends, so the close comes before the wait for its
  // exit.
  connection->close();
  EXPECT_EQ(helper.wait(20s), 0);
}

TEST_F(SecureListener, ClientInASecondProcessPinnedToAnotherKeyIsRefused) {
  test::AcceptedQueue queue;
  auto listener = test::startListener(peers_.server, peers_.serverStore, ZYLPeerTrustPolicy::pairing(""), queue);
  const auto helperKeychain = (peers_.identities.path() / "helper").string();
  const std::string port = std::to_string(*listener->port());

  // The pin has the length of a fingerprint but is not the server's, so the client refuses a
  // server that would itself have accepted it.
  const auto [refusedStatus, refusedOutput] = test::runToEnd(
      ZYL_TLS_PEER, {"connect", helperKeychain, "test.helper", "127.0.0.1", port, "local:" + std::string(64, 'b')});
  EXPECT_EQ(refusedStatus, 1) << refusedOutput;
  EXPECT_TRUE(refusedOutput.starts_with("failed ")) << refusedOutput;
  // The client broke off the handshake, and the listener's handler hears of it as an error. Taking
  // that result here leaves the queue empty for the second run.
  auto refused = queue.pop();
  ASSERT_TRUE(refused);
  EXPECT_FALSE(std::holds_alternative<std::shared_ptr<ZYLSecureConnection>>(*refused));

  // The same helper pinned to the right key gets through and is echoed.
  auto echo = std::async(std::launch::async, [&] {
    // Runs beside the test's thread because runToEnd blocks until the helper exits, and the helper
    // waits for this echo first.
    auto accepted = queue.pop();
    if (!accepted) return;
    auto* connection = std::get_if<std::shared_ptr<ZYLSecureConnection>>(&*accepted);
    if (!connection) return;
    auto line = (*connection)->receiveLine(64, 20s);
    // receiveLine removed the line feed; without it the helper would not see the end of its line.
    line.push_back('\n');
    (*connection)->send(line);
  });
  const auto [status, output] = test::runToEnd(
      ZYL_TLS_PEER, {"connect", helperKeychain, "test.helper", "127.0.0.1", port, "local:" + peers_.server.fingerprint()});
  // Waits for the echo task and rethrows an error from it before the helper's output is judged.
  echo.get();
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "connected " + peers_.server.fingerprint() + "\necho hello\n");
}

}  // namespace
}  // namespace zyl::core
