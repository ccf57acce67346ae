// The discovery responder over loopback sockets, and inside a network
// namespace of its own for the broadcast echo.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "stream-core/discovery/tests/discovery_test_support.hpp"
#include "stream-core/protocol/this_platform.hpp"
#include "stream-host/engine/network/discovery_responder.hpp"
#include "stream-host/engine/network/lan_broadcast_addresses.hpp"
#include "tests/support/network_namespace.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using core::test::boundUdpSocket;

constexpr std::string_view kProbe = R"({"product":"ZYL Stream Receiver","command":"discover","protocolVersion":3})";

std::uint16_t portOf(int socket) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length);
  return ntohs(local.sin_port);
}

std::uint16_t freeUdpPort() { return portOf(boundUdpSocket("127.0.0.1", 0).get()); }

void sendTo(int socket, std::string_view bytes, const char* address, std::uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &to.sin_addr);
  ::sendto(socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// The responder binds on its own queue: wait until the calling thread's
// network namespace lists a UDP socket on the port.
void waitUntilListening(std::uint16_t port) {
  char suffix[8];
  std::snprintf(suffix, sizeof suffix, ":%04X ", port);
  for (int attempt = 0; attempt < 300; ++attempt) {
    std::ifstream table("/proc/thread-self/net/udp");
    for (std::string line; std::getline(table, line);) {
      // "  sl  local_address rem_address ...": the local address is the second field.
      std::istringstream fields(line);
      std::string slot, local;
      fields >> slot >> local;
      if ((local + " ").ends_with(suffix)) return;
    }
    std::this_thread::sleep_for(10ms);
  }
  throw std::runtime_error("the responder never listened");
}

// Every datagram that arrives within `window` after the first one (which
// may take up to `first`).
std::vector<std::string> receiveAll(int socket, std::chrono::milliseconds first, std::chrono::milliseconds window) {
  std::vector<std::string> received;
  auto wait = first;
  for (;;) {
    pollfd watched{socket, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(wait.count())) != 1) return received;
    char buffer[2048];
    const auto size = ::recv(socket, buffer, sizeof buffer, 0);
    if (size > 0) received.emplace_back(buffer, static_cast<std::size_t>(size));
    wait = window;
  }
}

// A responder on a free loopback port whose "broadcast" echo goes to
// loopback as well; `reads` counts the reads of the broadcast list.
struct LoopbackResponder {
  explicit LoopbackResponder(std::atomic<int>* reads = nullptr)
      : port(freeUdpPort()),
        responder("host-1234", [] { return std::string("available"); },
                  [] { return std::vector<std::string>{"desktop", "steam"}; },
                  {"127.0.0.1", port, [reads] {
                     if (reads) ++*reads;
                     in_addr echo{};
                     echo.s_addr = htonl(INADDR_LOOPBACK);
                     return std::vector<in_addr>{echo};
                   }}) {
    responder.start();
    waitUntilListening(port);
  }
  std::uint16_t port;
  DiscoveryResponder responder;
};

TEST(DiscoveryResponder, AnswersAProbeDirectlyAndOnEveryBroadcastAddress) {
  LoopbackResponder host;
  const auto player = boundUdpSocket("127.0.0.1", 0);
  sendTo(player.get(), kProbe, "127.0.0.1", host.port);
  const auto replies = receiveAll(player.get(), 3s, 300ms);
  ASSERT_EQ(replies.size(), 2U) << "the direct answer and the echo at the probe's port";
  EXPECT_EQ(replies[0], replies[1]);

  const auto reply = platform::parseJson(replies[0]);
  EXPECT_EQ(reply.size(), 10U);
  EXPECT_EQ(reply["product"], "ZYL Stream Host");
  EXPECT_EQ(reply["name"], discoveryHostName());
  EXPECT_EQ(reply["os"], std::string(core::kThisPlatform));
  EXPECT_EQ(reply["appVersion"], discoveryAppVersion());
  EXPECT_EQ(reply["protocolVersion"], 3);
  EXPECT_EQ(reply["hostId"], "host-1234");
  EXPECT_EQ(reply["enginePort"], 48300);
  EXPECT_EQ(reply["controlPort"], 48301);
  EXPECT_EQ(reply["state"], "available");
  EXPECT_EQ(reply["launchModes"], platform::Json::array({"desktop", "steam"}));
}

TEST(DiscoveryResponder, AnswersOnlyProbesOfThisProtocol) {
  struct Case {
    std::string_view datagram;
    bool answered;
  };
  const Case cases[] = {
      {kProbe, true},
      {R"({"protocolVersion":3,"command":"discover","product":"ZYL Stream Receiver","receiverId":"tv","x":[1]})", true},
      {R"({"product":"ZYL Stream Receiver","command":"discover","protocolVersion":2})", false},
      {R"({"product":"ZYL Stream Receiver","command":"discover","protocolVersion":"3"})", false},
      {R"({"product":"ZYL Stream Receiver","command":"discover","protocolVersion":3.5})", false},
      {R"({"product":"ZYL Stream Receiver","command":"discover"})", false},
      {R"({"product":"ZYL Stream Host","command":"discover","protocolVersion":3})", false},
      {R"({"product":"ZYL Stream Receiver","command":"inspect","protocolVersion":3})", false},
      {R"([{"product":"ZYL Stream Receiver","command":"discover","protocolVersion":3}])", false},
      {"\xff\xfe", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(DiscoveryResponder::isProbe(c.datagram), c.answered) << c.datagram;

  // Over the wire: what is not a probe goes unanswered, and the responder
  // keeps answering afterwards.
  LoopbackResponder host;
  const auto player = boundUdpSocket("127.0.0.1", 0);
  for (const auto& c : cases) {
    if (!c.answered) sendTo(player.get(), c.datagram, "127.0.0.1", host.port);
  }
  EXPECT_TRUE(receiveAll(player.get(), 300ms, 0ms).empty());
  sendTo(player.get(), kProbe, "127.0.0.1", host.port);
  EXPECT_EQ(receiveAll(player.get(), 3s, 300ms).size(), 2U);
}

TEST(DiscoveryResponder, ABurstOfProbesReadsTheInterfacesOnceASecond) {
  platform::ScopedTestClock clock;
  std::atomic<int> reads{0};
  LoopbackResponder host(&reads);
  const auto player = boundUdpSocket("127.0.0.1", 0);
  for (int probe = 0; probe < 20; ++probe) sendTo(player.get(), kProbe, "127.0.0.1", host.port);
  EXPECT_EQ(receiveAll(player.get(), 3s, 300ms).size(), 40U) << "every probe answered and echoed";
  EXPECT_EQ(reads, 1);

  clock.advance(999ms);
  sendTo(player.get(), kProbe, "127.0.0.1", host.port);
  EXPECT_EQ(receiveAll(player.get(), 3s, 300ms).size(), 2U);
  EXPECT_EQ(reads, 1);

  clock.advance(1ms);
  sendTo(player.get(), kProbe, "127.0.0.1", host.port);
  EXPECT_EQ(receiveAll(player.get(), 3s, 300ms).size(), 2U);
  EXPECT_EQ(reads, 2) << "read again once a second has passed";
}

TEST(DiscoveryResponder, StopsWithinItsReceiveTimeOutAndFreesThePort) {
  LoopbackResponder host;
  const auto player = boundUdpSocket("127.0.0.1", 0);
  sendTo(player.get(), kProbe, "127.0.0.1", host.port);
  ASSERT_FALSE(receiveAll(player.get(), 3s, 0ms).empty());

  host.responder.stop();
  EXPECT_FALSE(host.responder.running());
  std::this_thread::sleep_for(1500ms);
  sendTo(player.get(), kProbe, "127.0.0.1", host.port);
  receiveAll(player.get(), 200ms, 100ms);  // the echo of the first probe, if late
  EXPECT_TRUE(receiveAll(player.get(), 300ms, 0ms).empty());
  EXPECT_NO_THROW(boundUdpSocket("127.0.0.1", host.port)) << "the loop closed its socket";
}

TEST(DiscoveryResponderInNetns, EchoesToTheLanBroadcastAddressesOfTheInterfaces) {
  if (!test::NetworkNamespace::available()) GTEST_SKIP() << "network namespaces need root and iproute2";
  const test::NetworkNamespace where;
  ASSERT_EQ(where.exec({"ip", "link", "set", "lo", "up"}), 0);
  ASSERT_EQ(where.exec({"ip", "link", "add", "lan0", "type", "veth", "peer", "name", "lan1"}), 0);
  ASSERT_EQ(where.exec({"ip", "addr", "add", "10.9.0.1/24", "brd", "10.9.0.255", "dev", "lan0"}), 0);
  ASSERT_EQ(where.exec({"ip", "link", "set", "lan0", "up"}), 0);
  ASSERT_EQ(where.exec({"ip", "link", "set", "lan1", "up"}), 0);
  ASSERT_EQ(where.exec({"ip", "route", "add", "default", "dev", "lan0"}), 0);

  core::test::runInNamespace(where.name(), [] {
    const auto broadcasts = lanBroadcastAddresses();
    ASSERT_EQ(broadcasts.size(), 2U);
    EXPECT_EQ(broadcasts[0].s_addr, core::test::ipv4("10.9.0.255"));

    const auto port = freeUdpPort();
    DiscoveryResponder responder("host-1", [] { return std::string("offline"); },
                                 [] { return std::vector<std::string>{}; }, {"0.0.0.0", port, {}});
    responder.start();
    waitUntilListening(port);
    const auto player = boundUdpSocket("0.0.0.0", 0);
    const int on = 1;
    ::setsockopt(player.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sendTo(player.get(), kProbe, "127.0.0.1", port);
    const auto replies = receiveAll(player.get(), 3s, 500ms);
    EXPECT_EQ(replies.size(), 3U) << "direct, 10.9.0.255 and 255.255.255.255";
    for (const auto& reply : replies) EXPECT_EQ(platform::parseJson(reply)["state"], "offline");
  });
}

}  // namespace
}  // namespace zyl::host
