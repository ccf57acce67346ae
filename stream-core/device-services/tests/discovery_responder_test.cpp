// The UDP discovery responder on loopback: replies, silence, cut datagrams,
// a port it cannot have, restarts, stops and destruction from inside its
// own response, and the discovery scan as its real peer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/unique_fd.hpp"
#include "stream-core/device-services/discovery_responder.hpp"
#include "stream-core/discovery/discovery_client.hpp"
#include "stream-core/discovery/reply_budget.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;

// Bounds that turn a hang into a failure; nothing here measures speed.
constexpr auto kPatience = 5s;

// A refused bind returns an empty descriptor, while a failing socket() throws, so callers can read
// an empty result as "this port is taken". Port 0 lets the kernel choose a free one.
platform::UniqueFd udpSocket(const char* address, std::uint16_t port, bool reuse = false) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  if (!fd) throw std::runtime_error("socket");
  const int on = 1;
  if (reuse) ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &local.sin_addr);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return {};
  return fd;
}

// Asks the kernel which port the socket holds, which is how a socket bound to port 0 learns its
// number. The value comes in network byte order, hence ntohs.
std::uint16_t portOf(int fd) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  return ntohs(local.sin_port);
}

// A port nobody holds right now.
std::uint16_t freePort() { return portOf(udpSocket("0.0.0.0", 0).get()); }

// True once a socket without address reuse can take the port, that is once
// every socket on it is closed.
bool portFreesUp(std::uint16_t port) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < until) {
    // The socket made here is a temporary that is gone when the condition has been evaluated, so a
    // successful check does not keep the port from the caller. A refused bind means some socket
    // still holds it, and the loop tries again after 10 ms.
    if (udpSocket("0.0.0.0", port)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Counts the entries of /proc/self/fd. The directory iterator's own descriptor is among them, but
// it adds the same one to both counts of a comparison, so a difference still means a leaked
// descriptor.
std::size_t openDescriptors() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// A prober on 127.0.0.1, or another loopback address.
class Prober {
 public:
  explicit Prober(const char* address = "127.0.0.1") : fd_(udpSocket(address, 0)) {}

  void send(std::uint16_t port, const std::string& bytes) const {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_.get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
  }

  // Asks for 4 MiB (1 << 22 bytes), which the kernel may cap. Answers dropped for lack of room
  // here would go uncounted and make a flood look better limited than it was.
  void widenReceiveBuffer() const {
    const int size = 1 << 22;
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }

  // The next datagram (empty ones included), nothing within `wait`.
  std::optional<std::string> receive(std::chrono::milliseconds wait = kPatience) const {
    pollfd watched{fd_.get(), POLLIN, 0};
    // A timeout gives 0 and an error -1, and both count as no datagram. With a wait of 0 ms this
    // only drains what is already queued.
    if (::poll(&watched, 1, static_cast<int>(wait.count())) != 1) return std::nullopt;
    std::string buffer(4096, '\0');
    const auto size = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
    // A size of 0 is an empty datagram and comes back as an empty string, which differs from
    // nullopt; the test for empty answers rests on that difference.
    if (size < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(size));
    return buffer;
  }

  // Probes again every 100 ms until an answer comes: right after a restart
  // the answer may come from a loop still queued behind the old one.
  std::optional<std::string> ask(std::uint16_t port, const std::string& bytes) const {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
      // Several probes may go out before the first answer is read. An answer that comes later
      // stays queued on this socket and is what the next receive() returns.
      send(port, bytes);
      if (auto answer = receive(100ms)) return answer;
    }
    return std::nullopt;
  }

 private:
  platform::UniqueFd fd_;
};

// What the response function saw, for checks from the test thread.
struct Seen {
  // The responder's loop calls add() on its own thread while the test reads, so both sides take
  // the lock and all() hands out a copy.
  std::mutex mutex;
  std::vector<std::string> datagrams;

  void add(std::string_view datagram) {
    std::lock_guard guard(mutex);
    datagrams.emplace_back(datagram);
  }
  std::vector<std::string> all() {
    std::lock_guard guard(mutex);
    return datagrams;
  }
};

// The datagram chooses the outcome: "none" gives silence, "empty" an empty answer, and more than
// 100 bytes gives the length that arrived, so 3000 bytes sent and cut to 2048 answer "2048". The
// shared record lives as long as any copy of the function.
ZYLDiscoveryResponder::Response echo(const std::shared_ptr<Seen>& seen) {
  return [seen](std::string_view datagram) -> std::optional<std::string> {
    seen->add(datagram);
    if (datagram == "none") return std::nullopt;
    if (datagram == "empty") return std::string();
    if (datagram.size() > 100) return std::to_string(datagram.size());
    return "answer:" + std::string(datagram);
  };
}

TEST(DiscoveryResponder, AnswersTheSenderAndRefusesASecondStart) {
  const auto seen = std::make_shared<Seen>();
  ZYLDiscoveryResponder responder(0, echo(seen));
  EXPECT_EQ(responder.descriptor(), -1) << "nothing opens before start()";
  responder.start();
  const int descriptor = responder.descriptor();
  ASSERT_GE(descriptor, 0);
  ASSERT_NE(responder.port(), 0);

  const Prober prober;
  prober.send(responder.port(), "hello");
  EXPECT_EQ(prober.receive(), "answer:hello");

  // A second start() is expected to return without throwing and to leave the running socket alone:
  // the descriptor stays the same and answers go on.
  responder.start();
  EXPECT_EQ(responder.descriptor(), descriptor);
  prober.send(responder.port(), "again");
  EXPECT_EQ(prober.receive(), "answer:again");
}

TEST(DiscoveryResponder, AFloodFromOneSenderGetsAFewAnswers) {
  // The clock stands still: the whole flood falls in one second.
  platform::ScopedTestClock clock;
  const auto seen = std::make_shared<Seen>();
  ZYLDiscoveryResponder responder(0, echo(seen));
  responder.start();
  const Prober flooder;
  flooder.widenReceiveBuffer();
  for (int datagram = 0; datagram < 10'000; ++datagram) flooder.send(responder.port(), "probe");
  // Answers come in order: once a sender of another neighbourhood has its
  // answer, the flood is behind it.
  const Prober marker("127.0.1.2");
  // ask() repeats the marker because UDP may drop it while the responder's queue is still full of
  // the flood. The marker's different source address keeps its answer off the flooder's budget.
  ASSERT_EQ(marker.ask(responder.port(), "marker"), "answer:marker");
  std::size_t answers = 0;
  while (flooder.receive(0ms)) ++answers;
  EXPECT_EQ(answers, ZYLReplyBudget::kResponder.perNeighbourhood);
}

TEST(DiscoveryResponder, EmptyBytesAnswerWithAnEmptyDatagramNothingWithSilence) {
  const auto seen = std::make_shared<Seen>();
  ZYLDiscoveryResponder responder(0, echo(seen));
  responder.start();
  const Prober prober;

  // Answers keep the order of the datagrams: had "none" been answered, its
  // answer would come first.
  prober.send(responder.port(), "none");
  prober.send(responder.port(), "empty");
  EXPECT_EQ(prober.receive(), std::string());

  // An empty datagram never reaches the response.
  prober.send(responder.port(), "");
  prober.send(responder.port(), "x");
  EXPECT_EQ(prober.receive(), "answer:x");
  EXPECT_EQ(seen->all(), (std::vector<std::string>{"none", "empty", "x"}));
}

TEST(DiscoveryResponder, LongerDatagramsReachTheResponseCut) {
  const auto seen = std::make_shared<Seen>();
  ZYLDiscoveryResponder responder(0, echo(seen));
  responder.start();
  const Prober prober;

  std::string long3000(3000, '\0');
  // The repeating alphabet gives the bytes a recognisable order, so the comparison at the end
  // checks that the first 2048 bytes were kept, not merely that 2048 bytes arrived.
  for (std::size_t i = 0; i < long3000.size(); ++i) long3000[i] = static_cast<char>('a' + i % 26);
  prober.send(responder.port(), long3000);
  EXPECT_EQ(prober.receive(), "2048");
  // Exactly at the limit nothing is cut. Both datagrams answer "2048", so only the recorded
  // contents tell the cut one from the whole one.
  const std::string exact(ZYLDiscoveryResponder::kDatagramBytes, 'z');
  prober.send(responder.port(), exact);
  EXPECT_EQ(prober.receive(), "2048");
  EXPECT_EQ(seen->all(), (std::vector<std::string>{long3000.substr(0, 2048), exact}));
}

TEST(DiscoveryResponder, APortHeldWithoutReuseFailsAndLeavesNoSocket) {
  const auto holder = udpSocket("0.0.0.0", 0);
  ASSERT_TRUE(holder);
  const auto held = portOf(holder.get());
  ZYLDiscoveryResponder responder(held, [](std::string_view) { return std::optional<std::string>("x"); });

  // Counted after the holder is open, so a socket left behind by the failed start() is what would
  // change the number.
  const auto before = openDescriptors();
  try {
    responder.start();
    FAIL() << "started on a held port";
  } catch (const ZYLDiscoveryClientError& error) {
    EXPECT_EQ(error.kind(), ZYLDiscoveryClientError::Case::socketUnavailable);
  }
  EXPECT_EQ(responder.descriptor(), -1);
  EXPECT_EQ(responder.port(), held);
  EXPECT_EQ(openDescriptors(), before);
}

TEST(DiscoveryResponder, StopThenStartAnswersAgainOnTheSamePort) {
  const auto seen = std::make_shared<Seen>();
  // A fixed port rather than 0, so that the restart has to take the same port again and the test
  // can tell when it is released.
  const auto port = freePort();
  ZYLDiscoveryResponder responder(port, echo(seen));
  responder.stop();  // before any start: nothing
  responder.start();
  const Prober prober;
  EXPECT_EQ(prober.ask(port, "one"), "answer:one");

  const int first = responder.descriptor();
  responder.stop();
  responder.stop();
  EXPECT_EQ(responder.descriptor(), -1);
  responder.start();
  EXPECT_GE(responder.descriptor(), 0);
  EXPECT_EQ(responder.port(), port);
  // Only a new loop answers here, and it runs only once the old one ended.
  EXPECT_EQ(prober.ask(port, "two"), "answer:two") << "old descriptor " << first;

  // stop() may return before the loop has closed its socket, so the port is polled for instead of
  // being checked once.
  responder.stop();
  EXPECT_TRUE(portFreesUp(port));
}

TEST(DiscoveryResponder, StopFromInsideTheResponseReturnsAndEndsTheLoop) {
  const auto port = freePort();
  std::atomic<bool> returned = false;
  // The response needs the responder's address before the responder exists. The pointer is filled
  // in before start(), hence before any datagram can reach the response.
  ZYLDiscoveryResponder* self = nullptr;
  ZYLDiscoveryResponder responder(port, [&](std::string_view datagram) -> std::optional<std::string> {
    if (datagram == "stop") {
      self->stop();
      // Reached only when stop() has come back on the loop's own thread; a stop() that waited for
      // that thread would hang here, and the bounded wait below would report it.
      returned = true;
    }
    return "answer:" + std::string(datagram);
  });
  self = &responder;
  responder.start();
  const Prober prober;
  prober.send(port, "stop");

  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!returned && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(returned) << "stop() waited for the loop it was called from";
  EXPECT_EQ(responder.descriptor(), -1);
  EXPECT_TRUE(portFreesUp(port)) << "the loop kept its socket";

  responder.start();
  EXPECT_EQ(prober.ask(port, "back"), "answer:back");
}

TEST(DiscoveryResponder, DestroyedFromInsideTheResponseEndsTheLoop) {
  const auto port = freePort();
  std::mutex mutex;
  std::unique_ptr<ZYLDiscoveryResponder> owner;
  std::atomic<bool> returned = false;
  auto response = [&](std::string_view) -> std::optional<std::string> {
    // The owner is moved out under the lock and destroyed after it, so the destructor runs inside
    // the response without holding the mutex. A later call would find no owner, and reset() on
    // null does nothing.
    std::unique_ptr<ZYLDiscoveryResponder> last;
    {
      std::lock_guard guard(mutex);
      last = std::move(owner);
    }
    last.reset();
    returned = true;
    return std::string("gone");
  };
  {
    // Held until the pointer is stored and the loop started, so a response cannot look for its
    // owner before there is one.
    std::lock_guard guard(mutex);
    owner = std::make_unique<ZYLDiscoveryResponder>(port, response);
    owner->start();
  }
  const Prober prober;
  prober.send(port, "go");

  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!returned && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(returned) << "the destructor waited for the loop it was called from";
  EXPECT_TRUE(portFreesUp(port)) << "the loop outlived its responder";
}

TEST(DiscoveryResponderPeer, TheDiscoveryScanFindsTheReceiverItDescribes) {
  ZYLDiscoveryResponder responder(0, [](std::string_view datagram) -> std::optional<std::string> {
    if (datagram != ZYLDiscovery::receiverProbe) return std::nullopt;
    return std::string(
        R"({"product":"ZYL Stream TV","protocolVersion":2,"deviceId":"tv-7","device":"Ruang Tamu",)"
        R"("port":28000,"state":"ready"})");
  });
  responder.start();

  // Every probe of the scan reaches the responder; only the receiver probe
  // is answered.
  ZYLDiscoveryScanOptions options;
  options.interfaces = [] { return std::optional(std::vector<ZYLInterfaceEntry>{}); };
  options.targets = std::vector<std::uint32_t>{htonl(INADDR_LOOPBACK)};
  options.receiverPort = options.localReceiverPort = options.hostPort = responder.port();
  const ZYLDiscoverySnapshot found = ZYLDiscoveryClient::scan(0.5, {}, options).get();

  // The responder stays silent to whatever is not the receiver probe, so no host may appear
  // although the host port is its port too.
  EXPECT_TRUE(found.hosts.empty());
  // The address is not part of the JSON reply; the scan adds it, while id, name, port and state
  // come from the reply.
  EXPECT_EQ(found.receivers, (std::vector<ZYLDiscoveredReceiver>{
                                 {"tv-7", "Ruang Tamu", "127.0.0.1", 28000, "ready", false}}));
}

}  // namespace
}  // namespace zyl::core
