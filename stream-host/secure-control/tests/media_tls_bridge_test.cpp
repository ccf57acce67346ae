/*
 * Runs a real TLS player connection against the media bridge over loopback and watches what
 * reaches the engine's socket and the player. `Bridged` sets up both ends: the player's handshake
 * begins on another thread, the bridge takes the accepted socket, and `start` completes both sides
 * before data can flow. The tests then close, cancel or starve one end and check what the other
 * end sees. Reads on plain sockets are given a time limit, so a stalled relay shows up as a
 * failure.
 */
#include "stream-host/secure-control/media_tls_bridge.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "stream-host/profile/protocol_error.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"

namespace zyl::host {
namespace {

using test::HostIdentity;
using namespace std::chrono_literals;
using platform::Bytes;

constexpr std::size_t kAmount = 200 * 1024;

// The term `i / 251` keeps the bytes from repeating every 256 positions, so lost or swapped blocks
// show up. With seed 3, index 0 gives 3, while index 256 gives 3 + 7936 + 1, which is 4 in one
// byte.
Bytes pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 31 + i / 251);
  return bytes;
}

void limitReads(int fd) {
  timeval wait{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
}

// Blocking reads until `count` bytes or the end of the stream.
Bytes readUpTo(int fd, std::size_t count) {
  Bytes bytes(count);
  std::size_t got = 0;
  while (got < count) {
    const auto n = ::read(fd, bytes.data() + got, count - got);
    // Zero is the end of the stream and a negative value an error or an expired time limit; both
    // end the loop, and the caller gets the bytes read so far.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

bool readsEndOfStream(int fd) {
  limitReads(fd);
  char byte;
  // Data (1) and an error or timeout (-1) both give false, so true means that the other side
  // really closed.
  return ::read(fd, &byte, 1) == 0;
}

// A player dialled to a bridge; the bridge not yet started.
struct Bridged {
  Bridged(const HostIdentity& player, const HostIdentity& host, const std::string& address = "127.0.0.1")
      : acceptor(address), connection(address, acceptor.port(), player.parameters()) {
    // The handshake needs both ends at work, so the player's side runs on its own thread while
    // this one accepts the connection.
    playerStart = std::async(std::launch::async, [this] { connection.start(10s); });
    bridge = std::make_shared<ZYLMediaTLSBridge>(acceptor.accept(), host.parameters());
  }
  void start() {
    bridge->start(6s);
    // `get` rethrows whatever made the player's handshake fail, so the failure appears in the test
    // itself.
    playerStart.get();
  }

  // The order of the members matters: `connection` needs the acceptor's port, and on destruction
  // the future waits for the player's start while `connection` still exists.
  test::LoopbackAcceptor acceptor;
  ZYLTLSConnection connection;
  std::future<void> playerStart;
  std::shared_ptr<ZYLMediaTLSBridge> bridge;
};

class MediaBridge : public testing::Test {
 protected:
  HostIdentity player_;
  HostIdentity host_;
};

TEST_F(MediaBridge, RelaysBothWaysIntactUntilTheEngineCloses) {
  Bridged bridged(player_, host_);
  bridged.start();
  EXPECT_EQ(bridged.bridge->peerAddress(), "127.0.0.1");
  EXPECT_EQ(bridged.bridge->peerFingerprint(), player_.fingerprint());
  auto engine = bridged.bridge->openEngineSocket();
  limitReads(engine.get());

  const auto fromPlayer = pattern(kAmount, 3);
  const auto fromEngine = pattern(kAmount, 101);
  // Both directions run at once, with writer and reader on threads of their own. If one thread did
  // it all with blocking calls, full buffers in one direction could stop the other.
  std::jthread engineWriter([&] {
    for (std::size_t sent = 0; sent < fromEngine.size();) {
      const auto n = ::write(engine.get(), fromEngine.data() + sent, std::min<std::size_t>(30'000, fromEngine.size() - sent));
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  });
  auto engineReceived = std::async(std::launch::async, [&] { return readUpTo(engine.get(), kAmount); });
  // 204,800 bytes go out as four sends of 50,000 and a last one of 4,800, so the relay has to join
  // pieces of unequal size.
  for (std::size_t sent = 0; sent < fromPlayer.size(); sent += 50'000) {
    const auto size = std::min<std::size_t>(50'000, fromPlayer.size() - sent);
    bridged.connection.send(platform::ByteView(fromPlayer).subspan(sent, size), 5s);
  }
  Bytes playerReceived;
  while (playerReceived.size() < kAmount) {
    const auto chunk = bridged.connection.readDesktopFrameBytes(
        static_cast<std::int64_t>(std::min<std::size_t>(65'536, kAmount - playerReceived.size())));
    playerReceived.insert(playerReceived.end(), chunk.begin(), chunk.end());
  }
  EXPECT_EQ(playerReceived, fromEngine);
  EXPECT_EQ(engineReceived.get(), fromPlayer);

  // The writer uses the engine's descriptor, so it must have finished before `reset` closes it.
  engineWriter.join();
  engine.reset();  // the engine closes its end: the player's TLS connection ends
  try {
    bridged.connection.readLine(100, 5s);
    ADD_FAILURE() << "the connection stayed open";
  } catch (const ZYLSecureControlError& error) {
    EXPECT_EQ(error, ZYLSecureControlError::unavailable("Secure control ditutup"));
  } catch (const std::system_error&) {
    // a reset ends it too
  }
}

TEST_F(MediaBridge, ThePlayerClosingGivesTheEngineEndOfStream) {
  Bridged bridged(player_, host_);
  bridged.start();
  const auto engine = bridged.bridge->openEngineSocket();
  bridged.connection.send(test::bytesOf("last words"), 5s);
  // The player closes right after sending, so the bridge has to deliver the pending bytes before
  // it ends the stream. The read below asks for 64 bytes and gets the 10 that were sent.
  bridged.connection.cancel();
  limitReads(engine.get());
  EXPECT_EQ(test::textOf(readUpTo(engine.get(), 64)), "last words");
}

TEST_F(MediaBridge, CancelTwiceAndWithDestructionClosesOnce) {
  const auto before = test::openDescriptors();
  {
    Bridged bridged(player_, host_);
    bridged.start();
    const auto engine = bridged.bridge->openEngineSocket();
    std::jthread other([bridge = bridged.bridge] { bridge->cancel(); });  // holds a reference while it cancels
    bridged.bridge->cancel();
    bridged.bridge->cancel();
    // This drops the test's reference while the other thread may still be cancelling; whichever
    // lets go last destroys the bridge.
    bridged.bridge.reset();
    other.join();
    EXPECT_TRUE(readsEndOfStream(engine.get()));
    EXPECT_THROW(bridged.connection.readLine(100, 5s), std::exception);
  }
  // The count is compared after the inner scope has released everything, so a descriptor left open
  // by the repeated cancelling would show up here.
  EXPECT_EQ(test::openDescriptors(), before);
}

TEST_F(MediaBridge, AStartThatTimesOutClosesTheBridge) {
  test::LoopbackAcceptor acceptor;
  // A plain socket that sends nothing, so the TLS handshake cannot make progress.
  const auto silent = test::dialPlain("127.0.0.1", acceptor.port());
  ZYLMediaTLSBridge bridge(acceptor.accept(), host_.parameters());
  // The inner handler compares the exact error and rethrows it, so that the outer check can still
  // confirm its type.
  EXPECT_THROW(
      try { bridge.start(300ms); } catch (const ZYLSecureControlError& error) {
        EXPECT_EQ(error, ZYLSecureControlError::timeout());
        throw;
      },
      ZYLSecureControlError);
  EXPECT_THROW(
      try { bridge.openEngineSocket(); } catch (const ZYLProtocolError& error) {
        EXPECT_EQ(error, ZYLProtocolError::disconnected());
        throw;
      },
      ZYLProtocolError);
  // `bridge` is still alive here, so it was the failed start, and not destruction, that closed the
  // socket.
  EXPECT_TRUE(readsEndOfStream(silent.get()));
}

TEST_F(MediaBridge, CancelledBeforeItsStart) {
  test::LoopbackAcceptor acceptor;
  const auto silent = test::dialPlain("127.0.0.1", acceptor.port());
  ZYLMediaTLSBridge bridge(acceptor.accept(), host_.parameters());
  bridge.cancel();
  try {
    // The 5 s limit plays no part: the start has to fail with the cancellation message rather than
    // with a timeout.
    bridge.start(5s);
    ADD_FAILURE() << "a cancelled bridge started";
  } catch (const ZYLSecureControlError& error) {
    EXPECT_EQ(error, ZYLSecureControlError::unavailable("TLS media dibatalkan"));
  }
}

TEST_F(MediaBridge, OnlyOneEngineSocket) {
  Bridged bridged(player_, host_);
  bridged.start();
  // The first socket stays open during the second call, which is refused all the same.
  const auto engine = bridged.bridge->openEngineSocket();
  EXPECT_THROW(bridged.bridge->openEngineSocket(), ZYLProtocolError);
}

TEST_F(MediaBridge, PeerAddressIsDottedIPv4Only) {
  const struct {
    const char* listen;
    std::optional<std::string> peerAddress;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"::ffff:127.0.0.1", "127.0.0.1"},  // an IPv4 client of an IPv6 socket
      {"::1", std::nullopt},
  };
  // The listening address decides how the bridge sees the player: a mapped IPv6 address is reduced
  // to its IPv4 part, and ::1, which has none, gives no address at all.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listen);
    Bridged bridged(player_, host_, c.listen);
    bridged.start();
    EXPECT_EQ(bridged.bridge->peerAddress(), c.peerAddress);
  }
}

}  // namespace
}  // namespace zyl::host
