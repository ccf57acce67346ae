// The receiver service over real mutual TLS on loopback: its lifecycle, the
// one request line of each connection, the bound on connections served at
// once, and subsystem peers (local access and code pairing) talking to it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.hpp"
#include "stream-core/device-services/tests/receiver_service_support.hpp"
#include "stream-core/discovery/discovery_client.hpp"
#include "stream-core/local/local_access_exchange.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/protocol/tests/support/thrown_error.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using test::textOf;
using State = ZYLReceiverRuntimeState;


// GoogleTest builds this fixture anew for each test, so peers, port and log are not carried over.
// Services are locals of the test bodies and go before peers_, whose server identity they point to
// without owning it.
class ReceiverService : public ::testing::Test {
 protected:
  // Reads controlPort_ at the time of the call, so a test that wants another port has to set it
  // first.
  std::shared_ptr<ZYLReceiverService> make(test::ReceiverHandlers handlers = {}, std::uint16_t discoveryPort = 0) {
    return test::makeReceiver(peers_, controlPort_, discoveryPort, std::move(handlers), log_);
  }

  std::shared_ptr<ZYLSecureConnection> connect() {
    return ZYLSecureConnection::connect("127.0.0.1", tlsPort(), peers_.client, peers_.clientStore,
                                        ZYLPeerTrustPolicy::pairing(""), 10s);
  }

  // The sum is an int and is cut back to 16 bits: 40000 gives 40001, while 65535 would give 0.
  std::uint16_t tlsPort() const { return static_cast<std::uint16_t>(controlPort_ + 1); }

  // The service closes `connection` without sending anything, within `patience`.
  static void expectClosedUnanswered(ZYLSecureConnection& connection, std::chrono::seconds patience = 3s) {
    // Asking for a single byte is enough: any answer would satisfy the read, so nothing would be
    // thrown and the next assertion would fail. Running out of patience throws too, but with the
    // kind `timeout`.
    const auto error = thrownError<ZYLSecureTransportError>([&] { connection.receiveExactly(1, patience); });
    // In a helper this assertion returns from the helper only; the calling test runs on unless it
    // checks HasFailure().
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ZYLSecureTransportError::Case::disconnected) << error->what();
  }

  // Carries no access code. The service answers it with code_required, which makes it a cheap
  // proof that a line was read and served.
  static Json pairingRequest() {
    return Json{{"product", ZYLDevicePairing::kProduct}, {"command", "pair"}, {"deviceId", "host-1"}};
  }

  // A host asking for a first stream of its whole display.
  static Json firstStreamRequest() {
    // The envelope also brings the requestId that the dismissal test later compares.
    auto request = ZYLLocalPairing::envelope("requestFirstStream", "host-1", ZYLLocalRole::host, test::kReceiverID, "");
    request["label"] = "Desk";
    request["platform"] = "android";
    request["inputDevices"] = ZYLLocalInputDevices{}.json();
    request["sourceId"] = "default";
    request["sourceGeneration"] = "0123456789abcdef0123456789abcdef";
    request["sourceName"] = "Display";
    request["sourceWidth"] = 1920;
    request["sourceHeight"] = 1080;
    return request;
  }

  // Speaks as the same "host-1" that firstStreamRequest names as sender, over the client identity
  // of the TLS pair.
  ZYLLocalPairing::RequestContext firstStreamContext() const {
    return {.address = "127.0.0.1",
            .port = tlsPort(),
            .identity = peers_.client,
            .store = peers_.clientStore,
            .localID = "host-1",
            .role = ZYLLocalRole::host,
            .requestedInputs = {},
            .firstStream = true,
            .incoming = nullptr};
  }

  test::TlsPeers peers_;
  std::uint16_t controlPort_ = test::freeControlPort();
  std::shared_ptr<test::StateLog> log_ = std::make_shared<test::StateLog>();
};

// The TLS port would have to be 65536, which does not fit 16 bits. The state and message checked
// afterwards are those of a service that has not started, and the empty log shows that the state
// handler was not called.
TEST_F(ReceiverService, ControlPort65535IsRefusedAndNothingIsPublished) {
  controlPort_ = 65535;
  const auto service = make();
  const auto error = thrownError<ZYLSecureTransportError>([&] { service->start(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), ZYLSecureTransportError::Case::invalidPort);
  EXPECT_EQ(service->state(), State::starting);
  EXPECT_EQ(service->message(), "Starting receiver");
  EXPECT_TRUE(log_->entries().empty());
}

// Walks one service object through start, a refused second start, stop and a new start on the same
// ports, so stop() must leave it usable.
TEST_F(ReceiverService, ListensOnePortAboveTheControlPortUntilStopped) {
  const auto service = make();
  service->start();
  // Compares the whole log, so an extra state published on the way to ready would fail as well.
  EXPECT_EQ(log_->entries(), (std::vector<std::pair<State, std::string>>{{State::ready, "Ready to receive stream"}}));
  // The returned connection is dropped at once; only the completed connect matters here.
  EXPECT_NO_THROW(connect());

  // A second start is refused and changes nothing.
  EXPECT_THROW(service->start(), std::logic_error);
  EXPECT_EQ(log_->entries().size(), 1u);
  EXPECT_EQ(service->state(), State::ready);

  service->stop();
  EXPECT_EQ(service->state(), State::starting);
  EXPECT_EQ(service->message(), "Receiver stopped");
  // Polls for up to five seconds, so the port need not be free at the very moment stop() returns.
  EXPECT_TRUE(test::tcpPortFreesUp(tlsPort()));

  service->start();
  EXPECT_EQ(service->state(), State::ready);
  EXPECT_NO_THROW(connect());
  service->stop();
}

// Makes the discovery side of start() fail on an occupied UDP port. The error must reach the
// caller, no state may be published, and the TLS port must be free to listen on again.
TEST_F(ReceiverService, ResponderFailureCancelsTheListener) {
  // A UDP port held without address reuse.
  platform::UniqueFd holder(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  sockaddr_in any{};
  any.sin_family = AF_INET;
  // The wildcard address collides with a responder on whichever local address it binds.
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  // The port is still 0 here, so the kernel chooses one; getsockname then writes the choice back
  // into `any`.
  ASSERT_EQ(::bind(holder.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
  socklen_t length = sizeof any;
  ::getsockname(holder.get(), reinterpret_cast<sockaddr*>(&any), &length);

  const auto service = make({}, ntohs(any.sin_port));
  const auto error = thrownError<ZYLDiscoveryClientError>([&] { service->start(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), ZYLDiscoveryClientError::Case::socketUnavailable);
  EXPECT_EQ(service->state(), State::starting);
  EXPECT_TRUE(log_->entries().empty());
  EXPECT_TRUE(test::tcpPortFreesUp(tlsPort()));
}

// stop() runs inside the callback that start() makes, on the way to ready. A lock held across that
// callback and wanted by stop() would hang the test.
TEST_F(ReceiverService, StopFromTheStateHandlerReturns) {
  // Declared ahead of the handler, which captures it by reference and needs the pointer assigned
  // further down.
  std::shared_ptr<ZYLReceiverService> service;
  std::atomic<bool> stopped{false};
  test::ReceiverHandlers handlers;
  handlers.state = [&](State state, const std::string&) {
    // exchange returns the old value, so only the first ready calls stop(), however often the
    // handler runs.
    if (state == State::ready && !stopped.exchange(true)) service->stop();
  };
  service = make(std::move(handlers));
  service->start();
  EXPECT_EQ(service->message(), "Receiver stopped");
  EXPECT_TRUE(test::tcpPortFreesUp(tlsPort()));
}

// The handler stops the service and accepts the stream all the same. admitCast must still finish
// with 202, and its "Connecting to Desk" must be the last entry in the log.
TEST_F(ReceiverService, StopFromTheStreamHandlerReturns) {
  std::shared_ptr<ZYLReceiverService> service;
  test::ReceiverHandlers handlers;
  handlers.stream = [&](const ZYLIncomingStreamRequest&) {
    service->stop();
    return ZYLIncomingStreamDecision::accepted();
  };
  service = make(std::move(handlers));
  service->start();
  // The cast is handed to admitCast directly instead of through the service's listener; this pair
  // only supplies a genuine remote host for the call.
  const auto pair = test::connectPair(peers_);
  const Json body{{"hostAddress", "127.0.0.1"}, {"port", 48300},   {"clientId", "host-1"},    {"hostName", "Desk"},
                  {"width", 1920},             {"height", 1080},  {"fps", 60},               {"hostPlatform", "windows"},
                  {"transportToken", "42"}};
  EXPECT_EQ(service->admitCast(body.dump(), "host-1", pair.server->remoteHost()).status, 202);
  EXPECT_EQ(log_->entries().back().second, "Connecting to Desk");
}

// stop() from a connection task of the service itself, inside the local
// pairing receiver's review callback (under that receiver's own lock).
TEST_F(ReceiverService, StopFromAConnectionTaskReturnsAndDropsPendingRequests) {
  std::shared_ptr<ZYLReceiverService> service;
  std::promise<void> reviewed;
  std::promise<std::string> dismissed;
  test::ReceiverHandlers handlers;
  // A promise can be fulfilled once, so a second review, or a second dismissal below, would throw
  // in the handler.
  handlers.review = [&](const ZYLLocalPairingReview&) {
    service->stop();
    reviewed.set_value();
  };
  handlers.dismiss = [&](const std::string& id) { dismissed.set_value(id); };
  handlers.launch = [](const std::shared_ptr<ZYLLocalIncomingStream>&) {};
  service = make(std::move(handlers));
  service->start();

  const auto request = firstStreamRequest();
  // The host must get its "pending" reply even though the review callback stops the service.
  const auto reply = ZYLLocalPairing::exchange(request, std::nullopt, false, firstStreamContext());
  EXPECT_EQ(reply.state, "pending");
  // The bounded wait turns a stop() that never returns into a failed assertion.
  ASSERT_EQ(reviewed.get_future().wait_for(10s), std::future_status::ready);
  auto dismissal = dismissed.get_future();
  ASSERT_EQ(dismissal.wait_for(10s), std::future_status::ready);
  // The dismissal has to name the very request that was pending, not merely happen.
  EXPECT_EQ(dismissal.get(), request["requestId"].get<std::string>());
  EXPECT_EQ(service->message(), "Receiver stopped");
}

// Pins the length limit and the kinds of line that get no answer. The limit counts the line end:
// 8,191 + 1 and 8,190 + 2 bytes both make 8,192 and pass, while 8,192 + 1 is one too many.
TEST_F(ReceiverService, RequestLineTable) {
  const auto service = make();
  service->start();
  // The pairing request padded with JSON white space to `bytes` in all.
  const auto paddedPairingLine = [](std::size_t bytes) {
    std::string line = pairingRequest().dump();
    // The spaces go in right after the opening brace, where JSON allows them. A 91-byte request
    // padded to 8,191 gets 8,100 spaces. `bytes` must not be below the unpadded size, or the
    // unsigned subtraction wraps.
    line.insert(1, bytes - line.size(), ' ');
    return line;
  };
  struct Case {
    const char* name;
    std::string sent;
    bool answered;
  };
  const std::vector<Case> cases{
      {"8,191 bytes and a line feed", paddedPairingLine(8191) + "\n", true},
      {"8,191 bytes, a carriage return and a line feed", paddedPairingLine(8190) + "\r\n", true},
      {"8,192 bytes and a line feed", paddedPairingLine(8192) + "\n", false},
      {"8,192 bytes without a line feed", paddedPairingLine(8192), false},
      {"brace but not JSON", "{\"product\": \n", false},
      {"two JSON values", "{}[]\n", false},
      {"local access line the receiver refuses", "{\"product\":\"ZYLStreamLocalAccess\"}\n", false},
  };
  // A new connection for each case, because a connection serves one request line.
  for (const auto& c : cases) {
    const auto connection = connect();
    connection->send(platform::asBytes(c.sent));
    if (c.answered) {
      const auto reply = platform::parseJson(textOf(connection->receiveLine(16384, 5s)));
      EXPECT_EQ(reply, (Json{{"deviceId", test::kReceiverID}, {"status", "code_required"}})) << c.name;
    } else {
      // The default patience of three seconds is shorter than the four a silent client is given,
      // so the close must come from the content or length of the line and not from that time-out.
      expectClosedUnanswered(*connection);
    }
    // Ends the table at the first failing case and names it, since an assertion inside
    // expectClosedUnanswered cannot leave this loop.
    if (HasFailure()) FAIL() << c.name;
  }
}

// Ten seconds of patience outlast the service's four, so the read ends by the service's close and
// not by the client's own time-out.
TEST_F(ReceiverService, SilentClientIsClosedAfterFourSeconds) {
  const auto service = make();
  service->start();
  const auto connection = connect();
  expectClosedUnanswered(*connection, 10s);
}

// With a share of 4, eight idle peers 0 to 7 connect and 4 to 7 keep the places. The device then
// displaces peer 4, so 0 to 4 are closed, while 5 to 7 stay until their line times out.
TEST_F(ReceiverService, IdlePeersOfOneAddressHoldFourPlacesAndARequestStillGetsIn) {
  const auto service = make();
  service->start();
  const std::size_t share = ZYLServiceEndpoints::kAdmission.placesPerAddress;
  // Holding the client ends keeps them open, so each close seen below was made by the service.
  std::vector<std::shared_ptr<ZYLSecureConnection>> idle;
  for (std::size_t i = 0; i < 2 * share; ++i) idle.push_back(connect());
  // Past its share, each newer idle peer of the address took the place of
  // the oldest; a device that sends its request right away takes the next.
  const auto device = connect();
  device->send(platform::asBytes(pairingRequest().dump() + "\n"));
  EXPECT_EQ(platform::parseJson(textOf(device->receiveLine(16384, 5s)))["status"], "code_required");
  // The bound includes `share` itself: that peer lost its place to the device and not to another
  // idle peer.
  for (std::size_t i = 0; i <= share; ++i) expectClosedUnanswered(*idle[i], 2s);
  // A read that times out shows the connection is still open; a displaced peer would report
  // `disconnected`.
  const auto waiting = thrownError<ZYLSecureTransportError>([&] { idle.back()->receiveExactly(1, 100ms); });
  ASSERT_TRUE(waiting) << "the newest idle peers still wait for their line";
  EXPECT_EQ(waiting->kind(), ZYLSecureTransportError::Case::timeout);
  // Their line's time-out ends the others: nothing of the service still
  // runs when the test ends.
  for (std::size_t i = share + 1; i + 1 < idle.size(); ++i) expectClosedUnanswered(*idle[i], 10s);
}

// The same kind of request from host-1 is declined while another host's request is current, and
// becomes pending once that one is cleared.
TEST_F(ReceiverService, LocalAccessSeesReadyOnlyWithoutACurrentRequest) {
  test::ReceiverHandlers handlers;
  handlers.launch = [](const std::shared_ptr<ZYLLocalIncomingStream>&) {};
  const auto service = make(std::move(handlers));
  service->start();
  // Builds a new request for each call, so the second attempt does not repeat the first.
  const auto firstStream = [&] {
    return ZYLLocalPairing::exchange(firstStreamRequest(), std::nullopt, false, firstStreamContext()).state;
  };
  ZYLIncomingStreamRequest current;
  current.clientID = "other-host";
  current.hostPlatform = "windows";
  current.transportToken = 9;
  service->setSession(current);
  EXPECT_EQ(firstStream(), "declined");
  service->setSession(std::nullopt);
  EXPECT_EQ(firstStream(), "pending");
}

// Tries a wrong code and then the right one on the same service, so one refusal must not block the
// next attempt. "ABCD" is the default access code of makeReceiver.
TEST_F(ReceiverService, CodePairingRunsOnAnyOtherJsonLine) {
  const auto service = make();
  service->start();
  // Each attempt opens its own connection, this time expecting the receiver's ID as the peer.
  const auto pairWith = [&](std::string_view code) {
    const auto connection = ZYLSecureConnection::connect("127.0.0.1", tlsPort(), peers_.client, peers_.clientStore,
                                                         ZYLPeerTrustPolicy::pairing(test::kReceiverID), 10s);
    return ZYLDevicePairing::request(*connection, peers_.client, *peers_.clientStore, "Living Room",
                                     test::kReceiverID, "host-1", "Desk", code);
  };
  const auto refusal = thrownError<ZYLDevicePairingError>([&] { pairWith("WXYZ"); });
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->kind(), ZYLDevicePairingError::Case::codeRejected);

  const auto paired = pairWith("ABCD");
  EXPECT_EQ(paired.deviceID, test::kReceiverID);
  EXPECT_EQ(paired.fingerprint, peers_.server.fingerprint());
  // Looks at the receiver's side too: its store must now accept the client's fingerprint under
  // "host-1".
  EXPECT_NO_THROW(peers_.serverStore->verify("control", peers_.client.fingerprint(), "host-1"));
}

// A bound desktop session excludes a current request and is closed by stop().
class FakeDesktopSession : public ZYLBoundDesktopSession {
 public:
  std::optional<std::string> receiverInfo(std::string_view, std::string_view) override { return std::nullopt; }
  std::optional<std::string> acknowledge(std::string_view, std::string_view, std::string_view) override {
    return std::nullopt;
  }
  // Counts instead of setting a flag, so the test can tell one close from two.
  void closePermission() override { ++closed; }
  // Atomic, so a close made on another thread is counted without a data race.
  std::atomic<int> closed{0};
};

// One session can be bound at a time, only while the service runs and has no current request. Two
// fakes show which of them the service holds at each step.
TEST_F(ReceiverService, DesktopSessionBindingRules) {
  const auto service = make();
  const auto desk = std::make_shared<FakeDesktopSession>();
  const auto other = std::make_shared<FakeDesktopSession>();
  EXPECT_FALSE(service->bindDesktopSession(desk));  // not started
  service->start();
  ZYLIncomingStreamRequest current;
  current.clientID = "host-1";
  service->setSession(current);
  EXPECT_FALSE(service->bindDesktopSession(desk));  // a current request
  service->setSession(std::nullopt);
  EXPECT_TRUE(service->bindDesktopSession(desk));
  EXPECT_FALSE(service->bindDesktopSession(other));
  service->unbindDesktopSession(other);  // not the bound one
  // Still refused, which proves that unbinding a session that was not bound left `desk` in place.
  EXPECT_FALSE(service->bindDesktopSession(other));
  service->stop();
  // stop() closes the bound session exactly once; `other` was only ever refused and must stay
  // untouched.
  EXPECT_EQ(desk->closed, 1);
  EXPECT_EQ(other->closed, 0);
  service->start();
  EXPECT_TRUE(service->bindDesktopSession(other));  // nothing left bound
  service->unbindDesktopSession(other);
  EXPECT_TRUE(service->bindDesktopSession(desk));
  service->stop();
}

// The service is never started here: session and streaming state can be set without a listener.
TEST_F(ReceiverService, StreamingStateClearsTheRequestOnlyForReadyAndError) {
  const auto service = make();
  ZYLIncomingStreamRequest current;
  current.clientID = "host-1";
  current.hostPlatform = "ios";
  current.transportToken = 5;
  for (const auto& [state, clears] :
       {std::pair{State::streaming, false}, std::pair{State::starting, false}, std::pair{State::error, true},
        std::pair{State::ready, true}}) {
    // Set again in each round, because the round before may have cleared it.
    service->setSession(current);
    service->updateStreamingState(state, "now");
    EXPECT_EQ(service->session().has_value(), !clears) << rawValue(state);
    // The state is recorded in all four cases, whether or not the request is cleared.
    EXPECT_EQ(log_->entries().back(), std::pair(state, std::string("now")));
  }

  // A reservation goes only for an "ios" request of the same token and client.
  auto windows = current;
  // Each near match differs from the current request in one field: here the platform, below the
  // token, 6 instead of 5.
  windows.hostPlatform = "windows";
  auto otherToken = current;
  otherToken.transportToken = 6;
  service->setSession(current);
  service->clearPendingIOS(windows);
  service->clearPendingIOS(otherToken);
  EXPECT_TRUE(service->session());
  service->clearPendingIOS(current);
  EXPECT_FALSE(service->session());
}

}  // namespace
}  // namespace zyl::core
