#include "stream-core/security/secure_listener.hpp"

#include <future>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"
#include "tests/support/child_process.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using test::bytesOf;

class SecureListener : public ::testing::Test {
 protected:
  test::TlsPeers peers_;
  asio::io_context rawContext_;

  // A TCP client that never starts a handshake.
  asio::ip::tcp::socket silentClient(std::uint16_t port) {
    asio::ip::tcp::socket socket(rawContext_);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    return socket;
  }
};

TEST_F(SecureListener, PortZeroReportsTheBoundPort) {
  test::AcceptedQueue queue;
  auto listener = ZYLSecureListener::create(0, peers_.server, peers_.serverStore, ZYLPeerTrustPolicy::pairing(""), 10s,
                                            queue.handler(), "127.0.0.1");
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
  platform::ScopedTestClock clock;
  auto socket = silentClient(*listener->port());
  std::optional<ZYLSecureListener::Result> result;
  while (!(result = queue.pop(20ms))) clock.advance(5s);
  EXPECT_EQ(test::errorOf<ZYLSecureTransportError>(*result), ZYLSecureTransportError::timeout());
  // The listener closed its side.
  std::error_code error;
  std::uint8_t byte;
  socket.read_some(asio::buffer(&byte, 1), error);
  EXPECT_EQ(error, asio::error::eof);
}

TEST_F(SecureListener, CancelStopsAcceptingButRunningHandshakesStillEnd) {
  test::AcceptedQueue queue;
  auto listener = test::startListener(peers_.server, peers_.serverStore, ZYLPeerTrustPolicy::pairing(""), queue, 30s);
  const auto port = *listener->port();
  platform::ScopedTestClock clock;
  auto first = silentClient(port);
  auto second = silentClient(port);
  // Both are accepted (their handshakes wait) before the listener stops.
  // A completed TLS connection proves the accept loop reached them.
  auto ready = ZYLSecureConnection::connect("127.0.0.1", port, peers_.client, peers_.clientStore,
                                            ZYLPeerTrustPolicy::pairing(""), 3600s);
  auto readyResult = queue.pop();
  ASSERT_TRUE(readyResult);
  listener->cancel();

  int timeouts = 0;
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
  late.connect({asio::ip::make_address("127.0.0.1"), port}, error);
  EXPECT_TRUE(error);
}

TEST_F(SecureListener, HandlerRunsConcurrentlyForSeveralClients) {
  // Each handler call waits for the others: only concurrent calls finish.
  constexpr int kClients = 3;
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
        allIn.wait_for(lock, 10s, [&] { return inside == kClients; });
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

TEST_F(SecureListener, ListenerInASecondProcess) {
  const auto helperKeychain = peers_.identities.path() / "helper";
  const auto [status, fingerprintLine] = test::runToEnd(ZYL_TLS_PEER, {"fingerprint", helperKeychain.string(), "test.helper"});
  ASSERT_EQ(status, 0);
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
        if (fingerprint != helperFingerprint) throw ZYLSecureTransportError::peerRejected();
      }),
      20s);
  EXPECT_EQ(connection->peerFingerprint(), helperFingerprint);
  EXPECT_EQ(helper.readLine(20s), "accepted " + peers_.client.fingerprint());
  connection->send(bytesOf("first line\nsecond\r\n"));
  EXPECT_EQ(connection->receiveLine(64, 20s), bytesOf("first line"));
  EXPECT_EQ(connection->receiveLine(64, 20s), bytesOf("second"));
  connection->close();
  EXPECT_EQ(helper.wait(20s), 0);
}

TEST_F(SecureListener, ClientInASecondProcessPinnedToAnotherKeyIsRefused) {
  test::AcceptedQueue queue;
  auto listener = test::startListener(peers_.server, peers_.serverStore, ZYLPeerTrustPolicy::pairing(""), queue);
  const auto helperKeychain = (peers_.identities.path() / "helper").string();
  const std::string port = std::to_string(*listener->port());

  const auto [refusedStatus, refusedOutput] = test::runToEnd(
      ZYL_TLS_PEER, {"connect", helperKeychain, "test.helper", "127.0.0.1", port, "local:" + std::string(64, 'b')});
  EXPECT_EQ(refusedStatus, 1) << refusedOutput;
  EXPECT_TRUE(refusedOutput.starts_with("failed ")) << refusedOutput;
  auto refused = queue.pop();
  ASSERT_TRUE(refused);
  EXPECT_FALSE(std::holds_alternative<std::shared_ptr<ZYLSecureConnection>>(*refused));

  // The same helper pinned to the right key gets through and is echoed.
  auto echo = std::async(std::launch::async, [&] {
    auto accepted = queue.pop();
    if (!accepted) return;
    auto* connection = std::get_if<std::shared_ptr<ZYLSecureConnection>>(&*accepted);
    if (!connection) return;
    auto line = (*connection)->receiveLine(64, 20s);
    line.push_back('\n');
    (*connection)->send(line);
  });
  const auto [status, output] = test::runToEnd(
      ZYL_TLS_PEER, {"connect", helperKeychain, "test.helper", "127.0.0.1", port, "local:" + peers_.server.fingerprint()});
  echo.get();
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "connected " + peers_.server.fingerprint() + "\necho hello\n");
}

}  // namespace
}  // namespace zyl::core
