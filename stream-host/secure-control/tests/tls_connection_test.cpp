/*
 * Drives ZYLTLSConnection over real loopback sockets and checks how handshakes, line reads, sends
 * and frame reads end, including time-outs, cancellation and refused pins. Blocking calls that may
 * fail go through outcomeOf, which turns their exceptions into strings that tables and
 * expectations can compare. The handshake tests build their endpoints by hand, because both sides
 * must run at once or one must stay silent; the later tests take a pair that connectPair has
 * already started. Several expectations rest on real elapsed time, so the durations are part of
 * what is tested.
 */
#include "stream-host/secure-control/tls_connection.hpp"

#include <sys/socket.h>

#include <future>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"

namespace zyl::host {
namespace {

using test::bytesOf;
using test::HostIdentity;
using test::textOf;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What a blocking step came to: "ok", "network" for the stack's error, or
// the secure-control code word and description.
template <typename Step>
std::string outcomeOf(Step step) {
  // The error code of a std::system_error is dropped, so a table cannot tell a reset connection
  // from a TLS alert. Exceptions of other types escape and fail the test.
  try {
    step();
    return "ok";
  } catch (const ZYLSecureControlError& error) {
    return std::string(error.what()) + ": " + error.description();
  } catch (const std::system_error&) {
    return "network";
  }
}

// gtest builds a new fixture for each test, so the keys differ from test to test. The two
// identities have different fingerprints, which the wrong-pin cases rely on when they use one
// side's fingerprint as the pin for the other.
class PinnedTLS : public testing::Test {
 protected:
  HostIdentity client_;
  HostIdentity server_;
};

TEST_F(PinnedTLS, HandshakeOutcomes) {
  // The matching pin in the last case leaves the certificate's dates as the reason for the
  // refusal.
  const HostIdentity expired(std::chrono::sys_days{std::chrono::year(2000) / 1 / 1});
  const struct {
    const char* name;
    const HostIdentity& server;
    std::optional<std::string> clientPin;
    std::optional<std::string> serverPin;
    const char* clientOutcome;
    const char* serverOutcome;
  } cases[] = {
      {"no pin", server_, std::nullopt, std::nullopt, "ok", "ok"},
      {"the server's own pin", server_, server_.fingerprint(), std::nullopt, "ok", "ok"},
      {"the server pins the client", server_, std::nullopt, client_.fingerprint(), "ok", "ok"},
      {"another pin", server_, client_.fingerprint(), std::nullopt, "network", "network"},
      {"the server pins another key", server_, std::nullopt, server_.fingerprint(), "network", "network"},
      {"an expired certificate with its own pin", expired, expired.fingerprint(), std::nullopt, "network", "network"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::LoopbackAcceptor acceptor;
    ZYLTLSConnection client("127.0.0.1", acceptor.port(), client_.parameters(c.clientPin));
    // start blocks until the handshake ends, and that needs the server side below to answer, so
    // the client runs on a thread of its own.
    auto clientOutcome = std::async(std::launch::async, [&] { return outcomeOf([&] { client.start(10s); }); });
    ZYLTLSConnection server(acceptor.accept(), c.server.parameters(c.serverPin));
    const auto serverOutcome = outcomeOf([&] { server.start(10s); });
    // Waiting here also ensures the client's start has returned before this thread may call
    // readLine on the same connection.
    auto clientResult = clientOutcome.get();
    // A TLS 1.3 client is done before the server judges its certificate; it
    // learns of a refusal on its first read.
    if (clientResult == "ok" && serverOutcome != "ok") clientResult = outcomeOf([&] { client.readLine(100, 5s); });
    EXPECT_EQ(serverOutcome, c.serverOutcome);
    EXPECT_EQ(clientResult, c.clientOutcome);
    if (std::string(c.clientOutcome) == "ok") {
      // Both sides report the other's key hash even in the case without pins, so the fingerprint
      // does not depend on a pin being set.
      EXPECT_EQ(client.peerFingerprint(), c.server.fingerprint());
      EXPECT_EQ(server.peerFingerprint(), client_.fingerprint());
      EXPECT_EQ(client.localAddress(), "127.0.0.1");
    }
    client.cancel();
    server.cancel();
  }
}

TEST_F(PinnedTLS, APeerThatNeverSpeaksTLSTimesOutAndIsCancelled) {
  test::LoopbackAcceptor acceptor;
  ZYLTLSConnection client("127.0.0.1", acceptor.port(), client_.parameters());
  auto outcome = std::async(std::launch::async, [&] { return outcomeOf([&] { client.start(300ms); }); });
  const auto silent = acceptor.accept();
  ASSERT_TRUE(silent);
  std::array<char, 512> hello{};  // the client's handshake arrives; nothing answers
  // Receiving bytes proves that the TCP connection stood and the handshake had begun, so the
  // time-out below is that of an unanswered handshake and not of a failed connect.
  EXPECT_GT(::recv(silent.get(), hello.data(), hello.size(), 0), 0);
  EXPECT_EQ(outcome.get(), "timeout: Secure control timeout");
  // Cancelled: the TCP connection ends.
  timeval wait{5, 0};
  ::setsockopt(silent.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  // Zero means an orderly end of the stream. Had the client kept its socket open, the receive
  // limit would make this -1 after five seconds instead of hanging the test.
  EXPECT_EQ(::recv(silent.get(), hello.data(), hello.size(), 0), 0);
}

TEST_F(PinnedTLS, CancellingAStartEndsItAsCancelled) {
  test::LoopbackAcceptor acceptor;
  // Nothing calls accept here: the kernel completes the TCP connection from the listen backlog,
  // and the client then waits for a TLS answer that does not come.
  ZYLTLSConnection client("127.0.0.1", acceptor.port(), client_.parameters());
  std::jthread canceller([&] {
    std::this_thread::sleep_for(200ms);
    client.cancel();
  });
  const auto began = Clock::now();
  EXPECT_EQ(outcomeOf([&] { client.start(10s); }), "unavailable: Secure control dibatalkan");
  // Well under the ten seconds given to start, so it was the cancellation that woke the caller and
  // not the deadline.
  EXPECT_LT(Clock::now() - began, 5s);
}

TEST_F(PinnedTLS, PortZeroIsRefusedBeforeAnythingStarts) {
  // Both constructors that take a port are covered. The typed empty optional below selects the one
  // that loads the device's own identity, which must not happen before the port is checked.
  EXPECT_EQ(outcomeOf([&] { ZYLTLSConnection("127.0.0.1", 0, client_.parameters()); }),
            "unavailable: Port secure control tidak valid");
  EXPECT_EQ(outcomeOf([] { ZYLTLSConnection("127.0.0.1", 0, std::optional<std::string>()); }),
            "unavailable: Port secure control tidak valid");
}

TEST_F(PinnedTLS, ReadLineSplitsAtLineFeeds) {
  // The maximum counts the line feed: 16,383 bytes plus the feed fit into 16,384, while 16,384
  // bytes without a feed fill the limit and fail. A maximum of zero fails before anything is read,
  // although a whole line was sent.
  const struct {
    const char* name;
    std::vector<std::string> writes;
    bool thenClose;
    std::int64_t maximum;
    std::vector<std::string> lines;  // then the outcome of one more read
    const char* last;
  } cases[] = {
      {"trailing carriage returns", {"abc\r\r\n"}, false, 100, {"abc"}, "timeout: Secure control timeout"},
      {"a lone line feed", {"\n"}, false, 100, {""}, "timeout: Secure control timeout"},
      {"two lines in one write", {"one\ntwo\n"}, false, 100, {"one", "two"}, "timeout: Secure control timeout"},
      {"a line in pieces", {"par", "t\r", "ial\n"}, false, 100, {"part\rial"}, "timeout: Secure control timeout"},
      {"a line one byte short of the maximum", {std::string(16'383, 'x') + "\n"}, false, 16'384,
       {std::string(16'383, 'x')}, "timeout: Secure control timeout"},
      {"the maximum without a line feed", {std::string(16'384, 'x')}, false, 16'384, {},
       "invalid_response: Respons secure control tidak valid"},
      {"the peer closes inside a line", {"abc"}, true, 100, {}, "unavailable: Secure control ditutup"},
      {"no positive maximum", {"abc\n"}, false, 0, {}, "invalid_response: Respons secure control tidak valid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new pair for each case, because bytes left unread by one case would otherwise turn up in
    // the next.
    auto pair = test::connectPair(client_, server_);
    for (const auto& write : c.writes) {
      pair.server->send(bytesOf(write), 5s);
      std::this_thread::sleep_for(20ms);  // separate TLS records
    }
    if (c.thenClose) pair.server.reset();
    for (const auto& line : c.lines) EXPECT_EQ(textOf(pair.client->readLine(c.maximum, 5s)), line);
    // The extra read shows that nothing is left over: after "one" and "two" it has to time out,
    // not return a third, empty line.
    EXPECT_EQ(outcomeOf([&] { pair.client->readLine(c.maximum, 300ms); }), c.last);
  }
}

TEST_F(PinnedTLS, AReadThatTimedOutStillDeliversWhatComesLater) {
  auto pair = test::connectPair(client_, server_);
  EXPECT_EQ(outcomeOf([&] { pair.client->readLine(100, 200ms); }), "timeout: Secure control timeout");
  pair.server->send(bytesOf("late\nnext\n"), 5s);
  // The read begun by the timed-out call is still in flight and receives these bytes. Both lines
  // may arrive in one chunk; the second then waits in the connection's buffer for the next call.
  EXPECT_EQ(textOf(pair.client->readLine(100, 5s)), "late");
  EXPECT_EQ(textOf(pair.client->readLine(100, 5s)), "next");
}

TEST_F(PinnedTLS, ASendThatTimesOutLeavesTheConnectionOpen) {
  auto pair = test::connectPair(client_, server_);
  // Nobody reads: the socket buffers fill and the send misses its deadline.
  const platform::Bytes flood(32 * 1024 * 1024, 0x55);
  EXPECT_EQ(outcomeOf([&] { pair.client->send(flood, 300ms); }), "timeout: Secure control timeout");
  // The other direction is used on purpose: the client's flood is still stuck in flight, yet its
  // reads must go on working.
  pair.server->send(bytesOf("still here\n"), 5s);
  EXPECT_EQ(textOf(pair.client->readLine(100, 5s)), "still here");
}

TEST_F(PinnedTLS, DesktopFramesAreReadWhole) {
  auto pair = test::connectPair(client_, server_);
  // The values just outside the accepted range of 1 to 65,536, and a negative one. They are
  // refused before any wait, so no peer data is needed.
  for (const std::int64_t count : {0, 65'537, -1})
    EXPECT_EQ(outcomeOf([&] { pair.client->readDesktopFrameBytes(count); }),
              "invalid_response: Respons secure control tidak valid")
        << count;

  platform::Bytes frame(65'536);
  // Since 7 is odd, the pattern runs through all 256 byte values before it repeats. The pieces
  // sent below start at different points of it (20,000 mod 256 is 32), so swapped pieces would
  // show.
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
  for (std::size_t offset = 0; offset < frame.size(); offset += 20'000) {
    const auto end = std::min(frame.size(), offset + 20'000);
    pair.server->send(platform::ByteView(frame).subspan(offset, end - offset), 5s);
  }
  EXPECT_EQ(pair.client->readDesktopFrameBytes(65'536), frame);
}

TEST_F(PinnedTLS, HalfAFrameTimesOutSixSecondsAfterTheCall) {
  auto pair = test::connectPair(client_, server_);
  const auto began = Clock::now();
  // The first half arrives a second into the call and does not move the deadline, which is fixed
  // when the call begins.
  std::jthread half([&] {
    std::this_thread::sleep_for(1s);
    pair.server->send(platform::Bytes(100, 1), 5s);
  });
  EXPECT_EQ(outcomeOf([&] { pair.client->readDesktopFrameBytes(200); }), "timeout: Secure control timeout");
  const auto took = Clock::now() - began;
  EXPECT_GE(took, 6s);
  EXPECT_LT(took, 7500ms);
}

}  // namespace
}  // namespace zyl::host
