/*
 * Runs the reachability and network speed measurements against real sockets on the loopback
 * address. Hosts that count as Android are served by a plain HTTP peer which plays back fixed
 * bytes, desktop hosts by a scripted TLS line peer whose fingerprint is stored beforehand. The
 * tests separate two kinds of failure: a transport error when the connection gives out, and a
 * control error when the request or the answer is wrong. Deadlines and durations are driven by a
 * test clock where real waiting would be slow or inexact.
 */
#include "stream-core/control/network_measurement.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "stream-core/protocol/tests/support/thrown_error.hpp"

#include "platform/clock.hpp"
#include "platform/unique_fd.hpp"
#include "stream-core/control/impl/plain_connection.hpp"
#include "tests/support/control_test_peer.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using platform::Json;

// The largest length networkTest accepts, and for Android hosts the only one tested that it takes:
// 1,000,000 is refused there.
constexpr std::int64_t kFourMiB = 4'194'304;

// A TCP listener on 127.0.0.1 with the given accept backlog.
platform::UniqueFd loopbackListener(int backlog, std::uint16_t& port) {
  // The port in the zeroed address is 0, so the system picks a free one and getsockname reads it
  // back after the bind. The socket already listens on return, so a client can connect before
  // anyone calls accept.
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.get(), backlog) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no loopback listener");
  port = ntohs(address.sin_port);
  return fd;
}

// Serves one plain connection: reads the request head, answers with the
// given bytes and closes; without an answer it stays silent and keeps the
// connection open while it lives. The request it read is kept.
class PlainServer {
 public:
  // loopbackListener writes port_ while listener_ is being built. That works because port_ is
  // declared first; declared after listener_, its initial 0 would overwrite the number.
  explicit PlainServer(std::optional<std::string> answer) : listener_(loopbackListener(4, port_)) {
    thread_ = std::jthread([this, answer = std::move(answer)] {
      // Also returns, without a connection, when the destructor shuts the listener down, so a
      // server that nobody called can still end its thread.
      platform::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection) return;
      std::string request;
      char piece[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const auto count = ::read(connection.get(), piece, sizeof piece);
        if (count <= 0) break;
        request.append(piece, static_cast<std::size_t>(count));
      }
      // Handed over before the answer is sent, so request() doubles as a signal that the client
      // has connected and asked.
      request_.set_value(request);
      if (!answer) {
        // Holds the connection open, since returning would close it and the client would see an
        // end of stream where the test needs silence.
        released_.get_future().wait();
        return;
      }
      for (std::size_t sent = 0; sent < answer->size();) {
        // A client that refuses the head may close long before 4 MiB are sent. MSG_NOSIGNAL turns
        // that into a failed send; otherwise SIGPIPE would end the test process.
        const auto count = ::send(connection.get(), answer->data() + sent, answer->size() - sent, MSG_NOSIGNAL);
        if (count <= 0) break;
        sent += static_cast<std::size_t>(count);
      }
    });
  }
  ~PlainServer() {
    ::shutdown(listener_.get(), SHUT_RDWR);
    // Frees a silent server thread, which would otherwise keep the join in the jthread's
    // destructor waiting forever.
    released_.set_value();
  }

  std::uint16_t port() const { return port_; }
  // Blocks until the request head has been read. It can be called once per server, because a
  // promise gives out its future a single time.
  std::string request() { return request_.get_future().get(); }

 private:
  std::uint16_t port_ = 0;
  platform::UniqueFd listener_;
  std::promise<std::string> request_;
  std::promise<void> released_;
  // Declared last so that it is destroyed, and thereby joined, first: the thread uses the listener
  // and both promises until it ends.
  std::jthread thread_;
};

// The body length is given apart from the head, so a test can make the two disagree.
std::string downloadAnswer(std::string_view head, std::size_t bodyBytes) {
  return std::string(head) + std::string(bodyBytes, 'x');
}

ZYLDiscoveredHost androidHost(std::uint16_t port) {
  ZYLDiscoveredHost host;
  host.id = "phone-host";
  host.address = "127.0.0.1";
  host.controlPort = port;
  host.operatingSystem = "android";
  return host;
}

TEST(PlainConnection, GateKeepsTheFirstOutcome) {
  ZYLPlainConnectionGate gate;
  EXPECT_TRUE(gate.finish(std::make_exception_ptr(ZYLSecureTransportError::timeout())));
  // A null exception means success. It comes too late here: finish reports false, and wait still
  // throws the time-out.
  EXPECT_FALSE(gate.finish(nullptr));  // ready after the time-out
  EXPECT_EQ(transportErrorOf([&] { gate.wait(); }), ZYLSecureTransportError::Case::timeout);
}

TEST(PlainConnection, ClosedStreamReadsAsCompleteAndPortZeroIsRefused) {
  PlainServer server("hello");
  auto connection = std::make_shared<ZYLPlainConnection>("127.0.0.1", server.port());
  connection->start(5s);
  connection->send(platform::asBytes("GET / HTTP/1.1\r\n\r\n"));
  std::string received;
  for (;;) {
    // At most 3 bytes are asked for, so hello needs at least two calls. The data is added before
    // the flag is looked at, because the last piece may arrive together with the end of the
    // stream.
    auto [data, complete] = connection->receive(3, platform::MonotonicClock::now() + 10s);
    EXPECT_LE(data.size(), 3u);
    received.append(data.begin(), data.end());
    if (complete) break;
  }
  EXPECT_EQ(received, "hello");
  // Reading on after the end is allowed and gives the same empty, complete answer again.
  EXPECT_EQ(connection->receive(16, platform::MonotonicClock::now() + 10s), std::pair(platform::Bytes{}, true));
  connection->cancel();

  EXPECT_EQ(transportErrorOf([] { ZYLPlainConnection("127.0.0.1", 0); }), ZYLSecureTransportError::Case::invalidPort);
}

TEST(Reachability, MeasuresLoopbackAndTimesOutOnAHostThatNeverAnswers) {
  std::uint16_t port = 0;
  const auto listener = loopbackListener(0, port);
  auto host = androidHost(port);
  // No thread accepts here. The kernel completes the handshake for a listening socket by itself,
  // which is all that this measurement needs.
  const double milliseconds = ZYLControlClient::reachability(host, 5s);
  EXPECT_GE(milliseconds, 0.0);
  EXPECT_LT(milliseconds, 5000.0);

  // The accept queue now holds a connection nobody takes: further SYNs are dropped.
  std::vector<platform::UniqueFd> fillers;
  for (int i = 0; i < 3; ++i) {
    // Non-blocking, so that connect returns at once even when its SYN goes unanswered. The
    // descriptors stay in the vector, which keeps the queue occupied during the next measurement.
    fillers.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ::connect(fillers.back().get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(transportErrorOf([&] { ZYLControlClient::reachability(host, 300ms); }),
            ZYLSecureTransportError::Case::timeout);

  host.controlPort = 0;
  EXPECT_EQ(transportErrorOf([&] { ZYLControlClient::reachability(host, 1s); }),
            ZYLSecureTransportError::Case::invalidPort);
}

TEST(NetworkTest, AndroidDownloadOfFourMebibytes) {
  PlainServer server(downloadAnswer(
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\ncontent-LENGTH:\t4194304 \r\n\r\n", kFourMiB));
  // The length header in the answer has mixed case, a tab before the number and a blank after it,
  // and still counts. The null store shows that the Android path works without stored trust.
  const auto result = ZYLControlClient::networkTest(androidHost(server.port()), "tv-9", kFourMiB,
                                                    test::TlsPeers().client, nullptr);
  EXPECT_EQ(result.bytesTransferred, kFourMiB);
  EXPECT_GT(result.megabitsPerSecond, 0.0);
  EXPECT_EQ(server.request(), "GET /v1/network-test-download HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                              "Accept: application/octet-stream\r\n\r\n");
}

TEST(NetworkTest, SilentPhoneHostTimesOutByTheDownloadDeadline) {
  PlainServer server(std::nullopt);
  platform::ScopedTestClock clock;
  // networkTest blocks its caller, so it runs on another thread while this one moves the clock.
  auto outcome = std::async(std::launch::async, [&] {
    return transportErrorOf([&] {
      ZYLControlClient::networkTest(androidHost(server.port()), "tv-9", kFourMiB, test::TlsPeers().client, nullptr);
    });
  });
  server.request();  // connected and asked
  // Silent through the connect's 2 s and the payload's 15 s...
  clock.advance(16s);
  // The clock stands at 16 s, short of the 2 + 15 = 17 s allowed; the next step takes it to 18 s.
  // The 300 ms are real time, since the future does not follow the test clock.
  EXPECT_EQ(outcome.wait_for(300ms), std::future_status::timeout);
  // ...and given up once they are over.
  clock.advance(2s);
  ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(outcome.get(), ZYLSecureTransportError::Case::timeout);
}

TEST(NetworkTest, AndroidAnswerTable) {
  // Longer than 8192 bytes on its own, so the blank line that ends the head must fall beyond that
  // point.
  const std::string padding(8200, 'p');
  struct Case {
    const char* label;
    std::string answer;
  } cases[] = {
      {"header end after byte 8192",
       downloadAnswer("HTTP/1.1 200 OK\r\nX-Padding: " + padding + "\r\nContent-Length: 4194304\r\n\r\n", kFourMiB)},
      {"no content length", downloadAnswer("HTTP/1.1 200 OK\r\n\r\n", kFourMiB)},
      {"empty content length", downloadAnswer("HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n", kFourMiB)},
      {"wrong content length", downloadAnswer("HTTP/1.1 200 OK\r\nContent-Length: 4194303\r\n\r\n", kFourMiB)},
      {"body one byte short", downloadAnswer("HTTP/1.1 200 OK\r\nContent-Length: 4194304\r\n\r\n", kFourMiB - 1)},
      {"302 with a full body", downloadAnswer("HTTP/1.1 302 Found\r\nContent-Length: 4194304\r\n\r\n", kFourMiB)},
      {"status not a number", downloadAnswer("HTTP/1.1 OK\r\nContent-Length: 4194304\r\n\r\n", kFourMiB)},
      {"not HTTP/1", downloadAnswer("HTTP/2 200\r\nContent-Length: 4194304\r\n\r\n", kFourMiB)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // PlainServer answers a single connection, so each row needs its own.
    PlainServer server(c.answer);
    EXPECT_EQ(controlErrorOf([&] {
                ZYLControlClient::networkTest(androidHost(server.port()), "tv-9", kFourMiB, test::TlsPeers().client,
                                              nullptr);
              }),
              ZYLControlError::invalidResponse());
  }
}

TEST(NetworkTest, LengthChecksOpenNothing) {
  test::TlsPeers peers;
  ZYLDiscoveredHost desktop;
  desktop.id = "desk-1";
  desktop.address = "127.0.0.1";
  desktop.controlPort = 9;  // nothing is opened, so nothing listens there
  desktop.operatingSystem = "windows";
  auto android28000 = desktop;
  // The operating system still says windows; the port alone makes this host count as Android. The
  // length of 1,000,000 is therefore refused, though a desktop host may ask for it.
  android28000.controlPort = 28000;
  struct Case {
    const char* label;
    ZYLDiscoveredHost host;
    std::int64_t length;
  } cases[] = {
      {"length 0", desktop, 0},
      {"length 4194305", desktop, kFourMiB + 1},
      {"Android by os, 1,000,000", androidHost(9), 1'000'000},
      {"Android by port 28000, 1,000,000", android28000, 1'000'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Had a connection been tried, a transport error would be the likely result, so the control
    // error shows that the length is checked first.
    EXPECT_EQ(controlErrorOf([&] {
                ZYLControlClient::networkTest(c.host, "tv-9", c.length, peers.client, peers.clientStore);
              }),
              ZYLControlError::invalidRequest());
  }
}

TEST(NetworkTest, ParserChecksHeadAndBody) {
  const auto parse = [](std::string_view data, std::int64_t expected) {
    return ZYLControlClient::parseNetworkTestResponse(platform::asBytes(data), expected);
  };
  // Several blanks between the parts of the status line and a plus sign before the length are
  // accepted. The parser reports the status as it stands and leaves judging it to the caller.
  EXPECT_EQ(parse("HTTP/1.0   204   No Content\r\nServer: x\r\nContent-Length: +3\r\n\r\nabc", 3),
            (ZYLControlResponse{204, {'a', 'b', 'c'}}));
  // In order: a body one byte too long, a head without its blank line, a letter in the status, no
  // status at all, a hexadecimal length, and a byte that is not UTF-8 in the status line.
  for (const auto* bad : {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcd", "HTTP/1.1 200 OK\r\nContent-Length: 3",
                          "HTTP/1.1 2x0 OK\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc",
                          "HTTP/1.1 200 OK\r\nContent-Length: 0x3\r\n\r\nabc",
                          "HTTP/1.1 200 \xff\r\nContent-Length: 3\r\n\r\nabc"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(controlErrorOf([&] { parse(bad, 3); }), ZYLControlError::invalidResponse());
  }
  const std::string tooLong = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n" + std::string(8192 + 4, 'a');
  EXPECT_EQ(controlErrorOf([&] { parse(tooLong, 3); }), ZYLControlError::invalidResponse());
}

// A desktop host's control port served by a scripted line peer.
class NetworkTestDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stores the peer's fingerprint under the same id that host_ carries, so that the two belong
    // together when run() connects.
    test::trustDevice(*peers_.clientStore, peers_.server.fingerprint(), "desk-1");
    host_.id = "desk-1";
    host_.address = "127.0.0.1";
    host_.controlPort = peer_.port();
    host_.operatingSystem = "windows";
  }

  // Blocks until the measurement ends, so a test has to queue the peer's answer with respond()
  // first.
  ZYLNetworkSpeedResult run(std::int64_t length) {
    return ZYLControlClient::networkTest(host_, "tv-9", length, peers_.client, peers_.clientStore);
  }

  test::TlsPeers peers_;
  // Built from peers_, which therefore has to be declared before it.
  test::ControlPeer peer_{test::ControlPeer::Mode::line, peers_.server, peers_.client};
  ZYLDiscoveredHost host_;
};

TEST_F(NetworkTestDesktop, DownloadsThePayloadAfterTheReplyLine) {
  // The answer is one line of JSON, and the payload follows the line break as raw bytes on the
  // same connection.
  peer_.respond(R"({"contentLength":1000000,"status":"ok"})" "\n" + std::string(1'000'000, 'z'));
  const auto result = run(1'000'000);
  EXPECT_EQ(result.bytesTransferred, 1'000'000);
  EXPECT_GT(result.megabitsPerSecond, 0.0);
  const auto line = peer_.nextRequest();
  ASSERT_TRUE(line);
  EXPECT_EQ(platform::parseJson(*line), (Json{{"product", "ZYL Stream Receiver"},
                                              {"command", "networkTest"},
                                              {"protocolVersion", 3},
                                              {"receiverId", "tv-9"},
                                              {"responseLength", 1'000'000}}));
}

TEST_F(NetworkTestDesktop, AZeroDurationCountsAsOneMillisecond) {
  peer_.respond(R"({"contentLength":1000})" "\n" + std::string(1000, 'z'));
  const platform::ScopedTestClock frozen;
  // With the clock frozen the download takes 0 s, and 0.001 s is used in its place to avoid
  // dividing by zero: 1000 x 8 bits / 0.001 s / 1,000,000 gives 8 megabits per second.
  EXPECT_EQ(run(1000), (ZYLNetworkSpeedResult{1000 * 8 / 0.001 / 1'000'000, 1000}));
}

TEST_F(NetworkTestDesktop, RepliesThatDoNotAnnounceTheLengthFailBeforeThePayload) {
  for (const auto* reply : {R"({"contentLength":"1000"})", R"({"contentLength":999})", R"({"contentLength":1000.0})",
                            R"({"status":"ok"})", "[1000]"}) {
    SCOPED_TRACE(reply);
    // The full payload is sent even after a bad reply, so the failure can only come from the line:
    // a length as text, one too small, written as 1000.0, missing, or not in an object.
    peer_.respond(std::string(reply) + "\n" + std::string(1000, 'z'));
    EXPECT_EQ(controlErrorOf([&] { run(1000); }), ZYLControlError::invalidResponse());
  }
  // Here the reply is right but the payload ends one byte early, which counts as a lost connection
  // and not as a bad answer.
  peer_.respond(R"({"contentLength":1000})" "\n" + std::string(999, 'z'));
  EXPECT_EQ(transportErrorOf([&] { run(1000); }), ZYLSecureTransportError::Case::disconnected);
  // An overlong reply line is likewise given up as a transport failure; its content is not judged
  // as JSON.
  peer_.respond(std::string(1100, ' ') + "\n");
  EXPECT_EQ(transportErrorOf([&] { run(1000); }), ZYLSecureTransportError::Case::disconnected);
}

}  // namespace
}  // namespace zyl::core
