/*
 * Runs two ends of a TLS connection over loopback and checks what a caller sees from connect,
 * send, close and the blocking reads. Failures are turned into values by transportErrorOf, so a
 * test can compare them even when the blocked call ran in a std::async task. The time-out tests
 * start such a task, then advance a ScopedTestClock from the test's own thread until the task
 * ends. The last test posts blocking calls to the shared I/O context and expects a refusal that
 * names the method.
 */
#include "stream-core/security/secure_connection.hpp"

#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include <asio/post.hpp>
#include <asio/read.hpp>
#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "stream-core/security/secure_listener.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using platform::Bytes;
using test::bytesOf;

// An empty result means the call returned normally, so a comparison with an expected error fails
// in that case too. Exceptions of other types pass through; in a std::async task they come out
// again at get().
template <typename Call>
std::optional<ZYLSecureTransportError> transportErrorOf(Call call) {
  try {
    call();
  } catch (const ZYLSecureTransportError& error) {
    return error;
  }
  return std::nullopt;
}

class SecureConnection : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so identities and stores are set up afresh each
  // time.
  test::TlsPeers peers_;
};

TEST_F(SecureConnection, ReadyPairKnowsEachOthersFingerprintAndAddresses) {
  const auto pair = test::connectPair(peers_);
  EXPECT_EQ(pair.client->peerFingerprint(), peers_.server.fingerprint());
  EXPECT_EQ(pair.server->peerFingerprint(), peers_.client.fingerprint());
  EXPECT_EQ(pair.client->remoteHost(), "127.0.0.1");
  for (const auto& connection : {pair.client, pair.server}) {
    EXPECT_EQ(connection->remoteEndpointAddress(), "127.0.0.1");
    EXPECT_EQ(connection->localEndpointAddress(), "127.0.0.1");
  }
  EXPECT_EQ(pair.server->remoteHost(), "127.0.0.1");

  // The test has stored nothing for this device id, so previous is empty, while presented is the
  // key seen in the handshake.
  const auto change = pair.client->identityChange("tls", "server-device", *peers_.clientStore);
  EXPECT_EQ(change.presented, peers_.server.fingerprint());
  EXPECT_EQ(change.previous, "");
  EXPECT_EQ(change.deviceID, "server-device");
}

TEST_F(SecureConnection, ConnectToPortZeroFailsBeforeAnything) {
  EXPECT_EQ(transportErrorOf([&] {
              ZYLSecureConnection::connect("127.0.0.1", 0, peers_.client, peers_.clientStore,
                                           ZYLPeerTrustPolicy::pairing(""), 1s);
            }),
            ZYLSecureTransportError::invalidPort());
}

TEST_F(SecureConnection, RefusedPortIsANetworkError) {
  std::uint16_t port;
  {
    asio::io_context context;
    // Port 0 lets the system choose a free port. The acceptor closes at the end of this block, so
    // the number is known but nobody listens there when connect runs.
    asio::ip::tcp::acceptor probe(context, {asio::ip::make_address("127.0.0.1"), 0});
    port = probe.local_endpoint().port();
  }
  const auto error = transportErrorOf([&] {
    ZYLSecureConnection::connect("127.0.0.1", port, peers_.client, peers_.clientStore, ZYLPeerTrustPolicy::pairing(""),
                                 10s);
  });
  ASSERT_TRUE(error);
  // The description comes with the failure and is only required to say something; the kind is what
  // callers can rely on.
  EXPECT_EQ(error->kind(), ZYLSecureTransportError::Case::network);
  EXPECT_FALSE(error->description().empty());
}

TEST_F(SecureConnection, PeerThatNeverSpeaksTlsTimesOutAndIsClosed) {
  asio::io_context context;
  asio::ip::tcp::acceptor silent(context, {asio::ip::make_address("127.0.0.1"), 0});
  platform::ScopedTestClock clock;
  // connect blocks until the handshake ends or fails, so it gets its own thread while this one
  // accepts the TCP connection and moves the clock.
  auto attempt = std::async(std::launch::async, [&] {
    return transportErrorOf([&] {
      ZYLSecureConnection::connect("127.0.0.1", silent.local_endpoint().port(), peers_.client, peers_.clientStore,
                                   ZYLPeerTrustPolicy::pairing(""), 30s);
    });
  });
  asio::ip::tcp::socket accepted(context);
  // Returns once the TCP connection exists, so the clock does not start moving before the client
  // has reached the listener.
  silent.accept(accepted);
  // Time moves only when the test says so; a little past the time-out ends it.
  while (attempt.wait_for(20ms) != std::future_status::ready) clock.advance(5s);
  EXPECT_EQ(attempt.get(), ZYLSecureTransportError::timeout());
  // The client's socket is gone: its ClientHello, then end of stream.
  std::error_code error;
  // The content does not matter and each read overwrites the last. The loop ends at the first
  // error, which has to be an orderly end of stream and not a reset.
  std::vector<std::uint8_t> sink(64 * 1024);
  while (!error) accepted.read_some(asio::buffer(sink), error);
  EXPECT_EQ(error, asio::error::eof);
}

TEST_F(SecureConnection, ExactReadsGatherChunksAndFailWhenThePeerLeaves) {
  auto pair = test::connectPair(peers_);
  // Zero bytes are complete at once, although the server has sent nothing. A negative count or a
  // limit of zero is reported as disconnected, yet the connection stays usable, as the reads
  // further down show.
  EXPECT_TRUE(pair.client->receiveExactly(0).empty());
  EXPECT_EQ(transportErrorOf([&] { pair.client->receiveExactly(-1); }), ZYLSecureTransportError::disconnected());
  EXPECT_EQ(transportErrorOf([&] { pair.client->receiveAvailable(0); }), ZYLSecureTransportError::disconnected());
  EXPECT_EQ(transportErrorOf([&] { pair.client->receiveLine(0, 1s); }), ZYLSecureTransportError::disconnected());

  pair.server->send({});  // puts nothing on the wire
  pair.server->send(bytesOf("abcd"));
  pair.server->send(bytesOf("efghij"));
  // Sends of 4 and 6 bytes fill one read of 10: the stream keeps no message boundaries.
  EXPECT_EQ(pair.client->receiveExactly(10, 10s), bytesOf("abcdefghij"));

  pair.server->send(bytesOf("wxyz"));
  pair.server->close();
  // Four of the ten bytes arrived before the close. The read fails and does not hand back a short
  // result.
  EXPECT_EQ(transportErrorOf([&] { pair.client->receiveExactly(10); }), ZYLSecureTransportError::disconnected());
}

TEST_F(SecureConnection, LinesEndAtLineFeedWithinTheirLimit) {
  // The limit counts the line feed: "abc\n" is 4 bytes and fits a limit of 4, while "abcd\n" needs
  // 5. One carriage return before the line feed is dropped, so "abc\r\r\n" gives "abc\r".
  const struct {
    const char* sent;
    std::int64_t limit;
    std::optional<std::string> line;  // nothing: disconnected
  } cases[] = {
      {"abc\r\n", 100, "abc"},  {"abc\r\r\n", 100, "abc\r"}, {"\n", 100, ""},
      {"abc", 100, std::nullopt}, {"abc\n", 4, "abc"},        {"abcd\n", 4, std::nullopt},
  };
  for (const auto& c : cases) {
    auto pair = test::connectPair(peers_);
    pair.server->send(bytesOf(c.sent));
    // Closing leaves the bytes already sent readable, and it ends the read of the unterminated
    // "abc" without waiting out the 10 s.
    pair.server->close();
    if (c.line) {
      EXPECT_EQ(pair.client->receiveLine(c.limit, 10s), bytesOf(*c.line)) << c.sent;
    } else {
      EXPECT_EQ(transportErrorOf([&] { pair.client->receiveLine(c.limit, 10s); }),
                ZYLSecureTransportError::disconnected())
          << c.sent;
    }
  }
}

TEST_F(SecureConnection, BytesAfterALineStayForTheNextRead) {
  auto pair = test::connectPair(peers_);
  // Holds line feeds at positions 1 and 4, which the exact read has to treat as plain data.
  const Bytes record{0x00, 0x0A, 0xFF, 0x0D, 0x0A, 0x7F};
  Bytes sent = bytesOf("{\"a\":1}\n");
  sent.insert(sent.end(), record.begin(), record.end());
  sent.insert(sent.end(), {'n', 'e', 'x', 't', '\n'});
  // Line, record and next line go out as one block of 8 + 6 + 5 bytes, so whatever receiveLine
  // takes in beyond its line must be kept for the later reads.
  pair.server->send(sent);
  EXPECT_EQ(pair.client->receiveLine(64, 10s), bytesOf("{\"a\":1}"));
  EXPECT_EQ(pair.client->receiveExactly(6, 10s), record);
  // Takes 3 of the 5 bytes left. The last two then satisfy receive(0, 100), since 100 is an upper
  // bound and not an amount to wait for.
  EXPECT_EQ(pair.client->receiveAvailable(3), bytesOf("nex"));
  EXPECT_EQ(pair.client->receive(0, 100), bytesOf("t\n"));
}

TEST_F(SecureConnection, ReadTimeOutCancelsTheConnection) {
  auto pair = test::connectPair(peers_);
  // Installed after the pair is connected, so the handshake is over before time stands still.
  platform::ScopedTestClock clock;
  auto read = std::async(std::launch::async, [&] {
    return transportErrorOf([&] { pair.client->receiveLine(64, 2s); });
  });
  while (read.wait_for(20ms) != std::future_status::ready) clock.advance(1s);
  EXPECT_EQ(read.get(), ZYLSecureTransportError::timeout());

  // Data that arrives now is not read: the connection is finished.
  pair.server->send(bytesOf("late\n"));
  // The clock no longer advances, so the 3600 s limit cannot end this read; it has to fail because
  // the connection is already closed.
  EXPECT_EQ(transportErrorOf([&] { pair.client->receiveExactly(1, 3600s); }),
            ZYLSecureTransportError::disconnected());
  EXPECT_EQ(transportErrorOf([&] { pair.server->receiveExactly(1, 3600s); }), ZYLSecureTransportError::disconnected());
}

TEST_F(SecureConnection, CloseFromAnotherThreadEndsAWaitingRead) {
  auto pair = test::connectPair(peers_);
  auto read = std::async(std::launch::async, [&] {
    return transportErrorOf([&] { pair.client->receiveExactly(1); });
  });
  // Nothing ensures that the read has begun by now. Whether close() comes before or during it, the
  // result has to be the same.
  pair.client->close();
  EXPECT_EQ(read.get(), ZYLSecureTransportError::disconnected());
  // Sending on a closed connection reports a network error, where reading reports disconnected.
  const auto error = transportErrorOf([&] { pair.client->send(bytesOf("x")); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), ZYLSecureTransportError::Case::network);
}

TEST_F(SecureConnection, BlockingCallsOnAnIoThreadAreRefusedWithTheirName) {
  const auto pair = test::connectPair(peers_);
  auto listener = ZYLSecureListener::create(0, peers_.server, peers_.serverStore, ZYLPeerTrustPolicy::pairing(""), 10s,
                                            [](ZYLSecureListener::Result) {}, "127.0.0.1");
  // The name is what the refusal has to begin with. receiveAvailable is reported under the name
  // receive.
  const struct {
    const char* name;
    std::function<void()> call;
  } calls[] = {
      {"ZYLSecureConnection::connect",
       [&] {
         ZYLSecureConnection::connect("127.0.0.1", 1, peers_.client, peers_.clientStore,
                                      ZYLPeerTrustPolicy::pairing(""), 1s);
       }},
      {"ZYLSecureConnection::send", [&] { pair.client->send(bytesOf("x")); }},
      {"ZYLSecureConnection::receiveLine", [&] { pair.client->receiveLine(64, 1s); }},
      {"ZYLSecureConnection::receiveExactly", [&] { pair.client->receiveExactly(1, 1s); }},
      {"ZYLSecureConnection::receive", [&] { pair.client->receiveAvailable(1); }},
      {"ZYLSecureListener::start", [&] { listener->start(); }},
  };
  for (const auto& c : calls) {
    // Each path through the posted function sets the promise once. A path that left it unset would
    // block get() below for good, and that wait is also what keeps the captured references valid.
    std::promise<std::string> refusal;
    asio::post(platform::ioContext(), [&] {
      try {
        c.call();
        refusal.set_value("returned");
      } catch (const std::logic_error& error) {
        refusal.set_value(error.what());
      } catch (...) {
        refusal.set_value("another error");
      }
    });
    const std::string what = refusal.get_future().get();
    // The space after the name keeps "ZYLSecureConnection::receive" from matching a message about
    // receiveLine or receiveExactly.
    EXPECT_TRUE(what.starts_with(std::string(c.name) + " ")) << c.name << ": " << what;
  }
  // Nothing was sent or consumed: the pair still works.
  pair.server->send(bytesOf("still\n"));
  EXPECT_EQ(pair.client->receiveLine(64, 10s), bytesOf("still"));
}

}  // namespace
}  // namespace zyl::core
