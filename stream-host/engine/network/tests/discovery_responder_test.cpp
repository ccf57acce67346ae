// The discovery responder over loopback sockets, and inside a network
// namespace of its own for the broadcast echo.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "stream-core/discovery/discovery_client.hpp"
#include "stream-core/discovery/reply_budget.hpp"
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

// A responder on a free port whose "broadcast" addresses are 127.0.0.1 and
// 127.0.1.2, so that probes sent there count as broadcast ones and the
// echo comes back to a prober on either (in two neighbourhoods); `reads` counts the reads of the
// broadcast list.
struct LoopbackResponder {
  explicit LoopbackResponder(std::atomic<int>* reads = nullptr, std::string address = "127.0.0.1")
      : port(freeUdpPort()),
        responder("host-1234", [] { return std::string("available"); },
                  [] { return std::vector<std::string>{"desktop", "steam"}; },
                  {std::move(address), port, [reads] {
                     if (reads) ++*reads;
                     in_addr first{};
                     in_addr second{};
                     ::inet_pton(AF_INET, "127.0.0.1", &first);
                     ::inet_pton(AF_INET, "127.0.1.2", &second);
                     return std::vector<in_addr>{first, second};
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

TEST(DiscoveryResponder, ABurstOfProbesReadsTheInterfacesOnceASecondAndEchoesOnceASecond) {
  platform::ScopedTestClock clock;
  std::atomic<int> reads{0};
  LoopbackResponder host(&reads);
  const auto player = boundUdpSocket("127.0.0.1", 0);
  for (int probe = 0; probe < 20; ++probe) sendTo(player.get(), kProbe, "127.0.0.1", host.port);
  EXPECT_EQ(receiveAll(player.get(), 3s, 300ms).size(), core::ZYLReplyBudget::kResponder.perNeighbourhood + 1)
      << "a prober's share of answers and one echo";
  EXPECT_EQ(reads, 1);

  // Another prober, of another neighbourhood, whose share is whole.
  clock.advance(999ms);
  const auto other = boundUdpSocket("127.0.1.2", 0);
  sendTo(other.get(), kProbe, "127.0.0.1", host.port);
  EXPECT_EQ(receiveAll(other.get(), 3s, 300ms).size(), 1U) << "no second echo within the second";
  EXPECT_EQ(reads, 1);

  clock.advance(1ms);
  sendTo(other.get(), kProbe, "127.0.0.1", host.port);
  EXPECT_EQ(receiveAll(other.get(), 3s, 300ms).size(), 2U);
  EXPECT_EQ(reads, 2) << "read again once a second has passed";
}

TEST(DiscoveryResponder, AFloodOfUnicastProbesGetsAFewAnswersAndNoEcho) {
  // The clock stands still: the whole flood falls in one second.
  platform::ScopedTestClock clock;
  LoopbackResponder host(nullptr, "0.0.0.0");
  const auto flooder = boundUdpSocket("127.0.0.1", 0);
  int size = 1 << 22;
  ::setsockopt(flooder.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  // Sent to 127.0.0.3, no "broadcast" address: an echo would reach the
  // flooder at 127.0.0.1 all the same.
  for (int probe = 0; probe < 10'000; ++probe) sendTo(flooder.get(), kProbe, "127.0.0.3", host.port);
  // The responder answers in order: once a prober of another neighbourhood
  // has its answer, the flood is behind it. Its probe may find the
  // responder's queue full at first, so it asks again until answered.
  const auto marker = boundUdpSocket("127.0.1.4", 0);
  bool answered = false;
  for (int attempt = 0; attempt < 100 && !answered; ++attempt) {
    sendTo(marker.get(), kProbe, "127.0.0.3", host.port);
    answered = !receiveAll(marker.get(), 100ms, 0ms).empty();
  }
  ASSERT_TRUE(answered);
  const auto replies = receiveAll(flooder.get(), 0ms, 0ms);
  EXPECT_EQ(replies.size(), core::ZYLReplyBudget::kResponder.perNeighbourhood);
  for (const auto& reply : replies) EXPECT_EQ(platform::parseJson(reply)["hostId"], "host-1234");
}

// Probers that send a probe every 50 ms each, every one from an address of
// its own, until told to stop.
class ProbeFlood {
 public:
  ProbeFlood(const std::vector<std::string>& sources, std::uint16_t port) {
    for (const auto& source : sources)
      probers_.emplace_back([this, socket = boundUdpSocket(source, 0), port]() mutable {
        std::unique_lock lock(mutex_);
        // Pacing the load, not waiting for anything: 20 probes a second.
        while (!stopped_.wait_for(lock, 50ms, [&] { return stopping_; })) {
          lock.unlock();
          sendTo(socket.get(), kProbe, "127.0.0.1", port);
          lock.lock();
        }
      });
  }
  ~ProbeFlood() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stopped_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::vector<std::jthread> probers_;  // last: joined first
};

// Thirty-two probers flooding the responder, in as many neighbourhoods or
// in one: a player that scans as players do is answered in every scan.
TEST(DiscoveryResponder, AScanningPlayerIsAnsweredInEveryScanWhileThirtyTwoSourcesFlood) {
  const auto numbered = [](const auto& address) {
    std::vector<std::string> sources;
    for (int i = 1; i <= 32; ++i) sources.push_back(address(i));
    return sources;
  };
  const std::vector<std::pair<const char*, std::vector<std::string>>> floods = {
      {"32 neighbourhoods", numbered([](int i) { return "127.1." + std::to_string(i) + ".1"; })},
      {"one neighbourhood", numbered([](int i) { return "127.2.0." + std::to_string(i); })},
  };
  for (const auto& [name, sources] : floods) {
    LoopbackResponder host;
    const ProbeFlood flood(sources, host.port);
    core::ZYLDiscoveryClient::Options options;
    options.interfaces = [] { return std::optional(std::vector<core::ZYLInterfaceEntry>{}); };
    options.targets = std::vector{core::test::ipv4("127.0.0.1")};
    options.hostPort = host.port;
    options.receiverPort = options.localReceiverPort = freeUdpPort();
    for (int scan = 1; scan <= 5; ++scan) {
      const auto found = core::ZYLDiscoveryClient::scan(1.0, {}, options).get();
      EXPECT_EQ(found.hosts.size(), 1U) << name << ", scan " << scan;
    }
  }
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

TEST(DiscoveryResponderInNetns, EchoesABroadcastProbeToTheLanBroadcastAddressesOnceASecond) {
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
    platform::ScopedTestClock clock;
    sendTo(player.get(), kProbe, "10.9.0.255", port);
    const auto replies = receiveAll(player.get(), 3s, 500ms);
    EXPECT_EQ(replies.size(), 3U) << "direct, 10.9.0.255 and 255.255.255.255";
    for (const auto& reply : replies) EXPECT_EQ(platform::parseJson(reply)["state"], "offline");
    // Within the same second: the answer, no echo; sent to the host alone:
    // the answer only, whenever.
    sendTo(player.get(), kProbe, "255.255.255.255", port);
    EXPECT_EQ(receiveAll(player.get(), 3s, 500ms).size(), 1U);
    clock.advance(1s);
    sendTo(player.get(), kProbe, "10.9.0.1", port);
    EXPECT_EQ(receiveAll(player.get(), 3s, 500ms).size(), 1U);
    sendTo(player.get(), kProbe, "255.255.255.255", port);
    EXPECT_EQ(receiveAll(player.get(), 3s, 500ms).size(), 3U);
  });
}

}  // namespace
}  // namespace zyl::host
