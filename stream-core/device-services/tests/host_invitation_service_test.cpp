// The host invitation service on real sockets over loopback: its two ports,
// the one request line of each connection, subsystem peers (the discovery
// scan, local access and code pairing) talking to it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.hpp"
#include "stream-core/device-services/tests/host_invitation_support.hpp"
#include "stream-core/device-services/tests/receiver_service_support.hpp"
#include "stream-core/discovery/discovery_client.hpp"
#include "stream-core/local/local_access_exchange.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/protocol/tests/support/thrown_error.hpp"
#include "tests/support/child_process.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using test::textOf;
using Access = ZYLHostInvitationServiceTestAccess;


// A UDP socket on 0.0.0.0:port without address reuse; empty when the port is taken.
platform::UniqueFd holdUdp(std::uint16_t port) {
  // SOCK_CLOEXEC keeps the descriptor out of the child processes this test program starts, where
  // an inherited copy would go on holding the port.
  platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(port);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  // Failure of any kind, even of socket() itself, comes back as an empty descriptor, which
  // ResponderFailureCancelsTheListener takes as a cue to try another port.
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return {};
  return fd;
}

// The hosts a discovery scan of loopback finds, every probe sent to `port`.
std::vector<ZYLDiscoveredHost> scanHosts(std::uint16_t port) {
  ZYLDiscoveryScanOptions options;
  options.interfaces = [] { return std::optional(std::vector<ZYLInterfaceEntry>{}); };
  options.targets = std::vector<std::uint32_t>{htonl(INADDR_LOOPBACK)};
  // The test port is picked at run time, so all three ports have to be overridden for the probes
  // to reach the service.
  options.receiverPort = options.localReceiverPort = options.hostPort = port;
  // get() blocks until the scan is over, so callers compare a finished list.
  return ZYLDiscoveryClient::scan(0.5, {}, options).get().hosts;
}

// The reply to one datagram sent to 127.0.0.1:port; nothing within `patience`.
std::optional<std::string> askUdp(std::uint16_t port, std::string_view datagram,
                                  std::chrono::milliseconds patience = 2s) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  // Splits milliseconds into whole seconds and the rest in microseconds: 600 ms becomes {0,
  // 600000} and 2 s becomes {2, 0}. A patience of zero would mean no timeout at all for
  // SO_RCVTIMEO, and recv() could then block forever.
  timeval timeout{static_cast<time_t>(patience.count() / 1000), static_cast<suseconds_t>(patience.count() % 1000) * 1000};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(fd.get(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  char buffer[4096];
  // The socket is not connected, so Linux does not report a closed port here as a refusal. Silence
  // costs the full patience, which is why the check after stop() passes 600 ms instead of the
  // default 2 s.
  const auto received = ::recv(fd.get(), buffer, sizeof buffer, 0);
  // A timeout arrives as -1. An empty datagram would give 0 and come back as an empty string,
  // which still counts as a reply.
  if (received < 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(received));
}

// The tests keep their service in a local variable, so it goes before peers_ does. That order
// matters: makeHost() hands the service a pointer to peers_.server that owns nothing.
class HostInvitationService : public ::testing::Test {
 protected:
  // controlPort_ is read at this call, so a test that wants another port has to assign it before
  // make().
  std::shared_ptr<ZYLHostInvitationService> make() { return test::makeHost(peers_, controlPort_, log_); }

  // The sum is an int and is cut back to 16 bits: 40000 gives 40001, while 65535 would wrap to 0.
  std::uint16_t tlsPort() const { return static_cast<std::uint16_t>(controlPort_ + 1); }

  // Throws ZYLSecureTransportError when nothing listens, so the tests use a bare connect() as
  // their check of whether the service is up.
  std::shared_ptr<ZYLSecureConnection> connect() {
    return ZYLSecureConnection::connect("127.0.0.1", tlsPort(), peers_.client, peers_.clientStore,
                                        ZYLPeerTrustPolicy::pairing(""), 10s);
  }

  // The service closes `connection` without sending anything, within `patience`.
  static void expectClosedUnanswered(ZYLSecureConnection& connection, std::chrono::seconds patience = 3s) {
    // Asking for one byte is enough: if the service sent anything, receiveExactly() would return,
    // no error would be caught and the assertion below would fail.
    const auto error = thrownError<ZYLSecureTransportError>([&] { connection.receiveExactly(1, patience); });
    // ASSERT leaves just this helper, not the calling test, so a caller that must stop has to look
    // at HasFailure() itself, as RequestLineTable does.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ZYLSecureTransportError::Case::disconnected) << error->what();
  }

  // A first-stream request of an unpaired player, as its local access
  // requester sends it; the state the host answers.
  std::string requestFirstStream() {
    auto request =
        ZYLLocalPairing::envelope("requestFirstStream", "player-1", ZYLLocalRole::player, test::kHostID, "");
    // This label comes back as the name in the owner's review, logged as "review:Ponsel Adik".
    request["label"] = "Ponsel Adik";
    request["platform"] = "android";
    request["inputDevices"] = ZYLLocalInputDevices{}.json();
    const ZYLLocalPairing::RequestContext context{.address = "127.0.0.1",
                                                  .port = tlsPort(),
                                                  .identity = peers_.client,
                                                  .store = peers_.clientStore,
                                                  .localID = "player-1",
                                                  .role = ZYLLocalRole::player,
                                                  .requestedInputs = {},
                                                  .firstStream = true,
                                                  .incoming = nullptr};
    return ZYLLocalPairing::exchange(request, std::nullopt, false, context).state;
  }

  test::TlsPeers peers_;
  std::uint16_t controlPort_ = test::freeControlPort();
  std::shared_ptr<test::OwnerLog> log_ = std::make_shared<test::OwnerLog>();
};

TEST_F(HostInvitationService, ControlPort65535IsRefused) {
  controlPort_ = 65535;
  // Creating the service with this port is allowed; the refusal has to come from start(). The TLS
  // port would be 65535 + 1 = 65536, which does not exist.
  const auto service = make();
  const auto error = thrownError<ZYLSecureTransportError>([&] { service->start(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), ZYLSecureTransportError::Case::invalidPort);
}

TEST_F(HostInvitationService, ListensAboveTheControlPortAndAnswersDiscoveryOnIt) {
  const auto service = make();
  service->start();
  EXPECT_NO_THROW(connect());
  // Comparing whole vectors also checks the count: one entry, although all the scan's port options
  // point at the same service.
  EXPECT_EQ(scanHosts(controlPort_),
            (std::vector<ZYLDiscoveredHost>{{test::kHostID, test::kHostName, "127.0.0.1", test::kEnginePort,
                                             controlPort_, "available", "ios", {"desktop"}, "invite"}}));

  // A second start is refused and changes nothing.
  EXPECT_THROW(service->start(), std::logic_error);
  // The refused start must not have torn down the listener that was already running.
  EXPECT_NO_THROW(connect());

  // The busy mark goes with stop(); a new start answers "available".
  service->setBusy(true);
  const auto busy = scanHosts(controlPort_);
  // Guards the front() below, which is undefined on an empty vector.
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_EQ(busy.front().state, "busy");
  service->stop();
  EXPECT_TRUE(test::tcpPortFreesUp(tlsPort()));
  EXPECT_FALSE(askUdp(controlPort_, ZYLDiscovery::hostProbe(), 600ms)) << "still answering after stop";

  // Nobody calls setBusy(false) in between, so the "available" below can come only from stop()
  // having cleared the mark.
  service->start();
  EXPECT_NO_THROW(connect());
  const auto again = scanHosts(controlPort_);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again.front().state, "available");
  service->stop();
}

TEST_F(HostInvitationService, ResponderFailureCancelsTheListener) {
  // Occupies the UDP port alone. The TLS listener uses the next port over TCP and can still open,
  // so start() gets as far as the responder and fails there. The loop runs before make() because
  // it may change controlPort_.
  platform::UniqueFd holder;
  while (!(holder = holdUdp(controlPort_))) controlPort_ = test::freeControlPort();
  const auto service = make();
  const auto error = thrownError<ZYLDiscoveryClientError>([&] { service->start(); });
  ASSERT_TRUE(error);
  // The error is of the discovery type, not the transport type, which shows that the responder was
  // the step that failed.
  EXPECT_EQ(error->kind(), ZYLDiscoveryClientError::Case::socketUnavailable);
  EXPECT_TRUE(test::tcpPortFreesUp(tlsPort()));

  // Nothing was kept: once the port is free, start() works.
  holder.reset();
  // The same service object is started again, so leftovers of the failed attempt, such as a
  // "started" mark, would show here.
  EXPECT_NO_THROW(service->start());
  EXPECT_NO_THROW(connect());
}

TEST_F(HostInvitationService, RequestLineTable) {
  const auto service = make();
  service->start();
  // What the client sees: the connection closed without a byte, a JSON line from code pairing, or
  // an HTTP 400 status line.
  enum class Answer { none, pairing, badRequest };
  struct Case {
    const char* name;
    std::string sent;
    Answer answer;
  };
  // The closed cases get the helper's default patience of 3 s, less than the four seconds after
  // which a silent client is dropped. The 8,192 spaces must therefore be refused for their length;
  // waiting for the idle limit would be too late.
  const std::vector<Case> cases{
      {"code pairing request",
       Json{{"product", ZYLDevicePairing::kProduct}, {"command", "pair"}, {"deviceId", "tv-1"}}.dump() + "\n",
       Answer::pairing},
      {"HTTP request with a header line lacking its colon", "POST /v1/host-invite/status HTTP/1.1\r\nNo colon\r\n\r\n",
       Answer::none},
      // Anything not opening with a brace is an HTTP request line, here one of a single piece.
      {"empty line", "\n", Answer::badRequest},
      {"JSON array", "[1,2]\n", Answer::badRequest},
      {"brace but not JSON", "{\"product\": \n", Answer::none},
      {"local invitation", R"({"product":"ZYLStreamLocalAccess","command":"desktop"})" "\n", Answer::none},
      {"local access line the pairing receiver refuses", R"({"product":"ZYLStreamLocalAccess"})" "\n", Answer::none},
      {"8,192 bytes without a line feed", std::string(8192, ' '), Answer::none},
  };
  for (const auto& c : cases) {
    // A fresh connection for each case, since the service takes a single request line from each.
    const auto connection = connect();
    connection->send(platform::asBytes(c.sent));
    if (c.answer == Answer::pairing) {
      const auto reply = platform::parseJson(textOf(connection->receiveLine(16384, 5s)));
      // The request carried no code, so the host asks for one. Whole-object equality also rules
      // out extra members.
      EXPECT_EQ(reply, (Json{{"deviceId", test::kHostID}, {"status", "code_required"}})) << c.name;
    } else if (c.answer == Answer::badRequest) {
      // Only the status line is read; whatever follows it is left on the connection.
      EXPECT_EQ(textOf(connection->receiveLine(16384, 5s)), "HTTP/1.1 400 Bad Request") << c.name;
    } else {
      expectClosedUnanswered(*connection);
    }
    // Stops at the first bad case and adds its name, which the failures inside
    // expectClosedUnanswered() lack.
    if (HasFailure()) FAIL() << c.name;
  }
}

TEST_F(HostInvitationService, SilentClientIsClosedAfterFourSeconds) {
  const auto service = make();
  service->start();
  const auto connection = connect();
  // Timing starts once the connection is up, possibly a little after the service began counting.
  // The lower bound is therefore 3 s rather than 4, and the 10 s patience is the upper one.
  const auto opened = std::chrono::steady_clock::now();
  expectClosedUnanswered(*connection, 10s);
  const auto waited = std::chrono::steady_clock::now() - opened;
  EXPECT_GE(waited, 3s) << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
}

TEST_F(HostInvitationService, LocalAccessIsNotReadyDuringALiveInvitation) {
  const auto service = make();
  service->start();
  // Fills the slot directly, without an HTTP request and so without an "invite:" event.
  Access::store(*service, test::invitation("0123456789abcdef0123456789abcdef"), "pending");
  EXPECT_EQ(requestFirstStream(), "declined");
  service->setBusy(true);
  EXPECT_EQ(requestFirstStream(), "declined");
  service->setBusy(false);
  service->cancel("0123456789abcdef0123456789abcdef");
  // A cancelled invitation stays in the slot with status "cancelled", so this also shows that a
  // finished one no longer blocks local access.
  EXPECT_EQ(requestFirstStream(), "pending");
  // The log already holds the "cancel:" event from above, hence back() and not a comparison of the
  // whole list.
  EXPECT_EQ(log_->events().back(), "review:Ponsel Adik");
}

// stop() from the owner's callbacks: inside the local pairing receiver's
// review (on a connection task, under that receiver's lock) and inside the
// cancellation handler.
TEST_F(HostInvitationService, StopFromTheOwnersCallbacksReturns) {
  // The service's callbacks hold the log and the log holds `then`; a shared_ptr captured there
  // would close a cycle and keep the service alive for good.
  std::weak_ptr<ZYLHostInvitationService> weak;
  std::promise<void> dismissed;
  std::atomic<bool> signalled{false};
  // Has to be set before start(), because OwnerLog reads `then` without its lock. The service is
  // declared after the locals captured here, so it is destroyed before them.
  log_->then = [&](const std::string& event) {
    const auto service = weak.lock();
    if (service && (event.starts_with("review:") || event.starts_with("cancel:"))) service->stop();
    // A second set_value() would throw, so the flag lets just the first dismissal through.
    if (event.starts_with("dismiss:") && !signalled.exchange(true)) dismissed.set_value();
  };
  const auto service = make();
  weak = service;
  service->start();
  EXPECT_EQ(requestFirstStream(), "pending");
  // The bounded wait turns a lost dismissal into a failure instead of a hang.
  ASSERT_EQ(dismissed.get_future().wait_for(10s), std::future_status::ready) << "the pending request was dropped";
  // The served connection may leave the port in TIME_WAIT: nothing listens, yet a plain bind could fail.
  EXPECT_TRUE(thrownError<ZYLSecureTransportError>([&] { connect(); })) << "still listening";

  service->start();
  Access::store(*service, test::invitation("0123456789abcdef0123456789abcdef"), "pending");
  service->cancel("0123456789abcdef0123456789abcdef");
  EXPECT_TRUE(thrownError<ZYLSecureTransportError>([&] { connect(); })) << "still listening";
  // A plain cancel() would leave "cancelled" in the slot; it is empty because the handler called
  // stop() during the cancel.
  EXPECT_EQ(Access::status(*service), std::nullopt);
}

TEST_F(HostInvitationService, CodePairingUsesTheCodeSetJustBefore) {
  const auto service = make();
  service->start();
  // Each attempt opens its own connection and, unlike connect(), names the expected host in its
  // trust policy.
  const auto pairWith = [&](std::string_view code) {
    const auto connection = ZYLSecureConnection::connect("127.0.0.1", tlsPort(), peers_.client, peers_.clientStore,
                                                         ZYLPeerTrustPolicy::pairing(test::kHostID), 10s);
    return ZYLDevicePairing::request(*connection, peers_.client, *peers_.clientStore, test::kHostName,
                                     test::kHostID, "tv-1", "Ruang Tamu", code);
  };
  // makeHost() creates the service with the code "ABCD". Refusing exactly that code afterwards
  // proves that the new one replaced it rather than being added.
  service->updatePairing("WXYZ", true);
  const auto refusal = thrownError<ZYLDevicePairingError>([&] { pairWith("ABCD"); });
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->kind(), ZYLDevicePairingError::Case::codeRejected);

  // One refused attempt must not spoil the next one with the right code.
  const auto paired = pairWith("WXYZ");
  EXPECT_EQ(paired.deviceID, test::kHostID);
  EXPECT_EQ(paired.fingerprint, peers_.server.fingerprint());
  // Looks at the host's side: its store must now accept the client's fingerprint under the id
  // "tv-1", otherwise verify() throws.
  EXPECT_NO_THROW(peers_.serverStore->verify("control", peers_.client.fingerprint(), "tv-1"));
}

// Control port 65534 puts TLS on 65535, the highest port there is. The fixed
// ports are taken in a network namespace of the test's own: the test runs
// itself again there.
constexpr const char* kInPrivateNetwork = "ZYL_HOST_INVITATION_PRIVATE_NETWORK";

TEST(HostInvitationPorts, HighestControlPortListensOnTheLastPort) {
  // The variable separates the two runs: without it this is the outer run, which only starts and
  // judges the inner one.
  if (!std::getenv(kInPrivateNetwork)) {
    const std::filesystem::path unshare = "/usr/bin/unshare";
    // A trial run with the same options finds out whether the namespace can be made and its
    // loopback raised; if not, the test is skipped rather than failed.
    if (!std::filesystem::exists(unshare) ||
        test::runToEnd(unshare.string(), {"--map-root-user", "--net", "--", "sh", "-c", "ip link set lo up"}).first != 0)
      GTEST_SKIP() << "no private network namespace here";
    // Resolved here, in this process: inside the shell /proc/self/exe would name the shell.
    const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    // sh takes the first word after the script as $0 and the rest as $@, so exec runs this test
    // binary with the filter as its one argument. A new network namespace starts with loopback
    // down, so it is raised first; exit code 125 marks a failure of that step.
    test::ChildProcess child(unshare.string(),
                             {"--map-root-user", "--net", "--", "sh", "-c",
                              "ip link set lo up || exit 125; exec \"$0\" \"$@\"", self,
                              "--gtest_filter=HostInvitationPorts.HighestControlPortListensOnTheLastPort"},
                             {{kInPrivateNetwork, "1"}});
    const auto status = child.wait(60s);
    const auto output = child.remainingOutput(1s);
    ASSERT_TRUE(status) << output;
    EXPECT_EQ(*status, 0) << output;
    // Exit code 0 is not enough: a filter that matches nothing, or a skipped test, also exits with
    // 0. This line catches a test renamed without its filter.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return;
  }
  test::TlsPeers peers;
  const auto log = std::make_shared<test::OwnerLog>();
  const auto service = test::makeHost(peers, 65534, log);
  service->start();
  EXPECT_NO_THROW(ZYLSecureConnection::connect("127.0.0.1", 65535, peers.client, peers.clientStore,
                                               ZYLPeerTrustPolicy::pairing(""), 10s));
  const auto reply = askUdp(65534, ZYLDiscovery::hostProbe());
  ASSERT_TRUE(reply);
  // The reply must name the control port itself, 65534, and not the TLS port above it.
  EXPECT_EQ(platform::parseJson(*reply)["controlPort"], 65534);
  service->stop();
}

}  // namespace
}  // namespace zyl::core
