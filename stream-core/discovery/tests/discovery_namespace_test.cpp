// Discovery on real interfaces, inside network namespaces this test
// creates: nothing it sends can leave them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/json.hpp"
#include "stream-core/discovery/discovery_client.hpp"
#include "stream-core/discovery/discovery_lifecycle.hpp"
#include "stream-core/discovery/tests/discovery_test_support.hpp"
#include "tests/support/network_namespace.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using test::Responder;
using zyl::test::NetworkNamespace;

void run(const NetworkNamespace& where, const std::vector<std::string>& command) {
  std::string line;
  for (const auto& word : command) line += word + " ";
  ASSERT_EQ(where.exec(command), 0) << "in " << where.name() << ": " << line;
}

// A peer namespace answering like a host, a television and a local-access
// receiver on the real discovery ports, and counting every probe.
struct Peers {
  std::unique_ptr<Responder> host, television, local;

  std::size_t probes() const {
    return host->received().size() + television->received().size() + local->received().size();
  }
};

Peers startPeers(const NetworkNamespace& where) {
  Peers peers;
  test::runInNamespace(where.name(), [&] {
    const std::string json = ZYLDiscovery::hostProbe();
    peers.host = std::make_unique<Responder>("0.0.0.0", ZYLDiscovery::hostPort, [json](std::string_view probe) {
      if (probe != json) return std::vector<Responder::Answer>{};
      return std::vector<Responder::Answer>{
          {R"({"product":"ZYL Stream Host","protocolVersion":3,"hostId":"ns-host","name":"Studio","os":"Linux"})",
           ""}};
    });
    peers.television = std::make_unique<Responder>("0.0.0.0", ZYLDiscovery::receiverPort, [](std::string_view probe) {
      if (probe != ZYLDiscovery::receiverProbe) return std::vector<Responder::Answer>{};
      return std::vector<Responder::Answer>{
          {R"({"protocolVersion":2,"product":"ZYL Stream TV","deviceId":"ns-tv","device":"Layar"})", ""}};
    });
    peers.local = std::make_unique<Responder>("0.0.0.0", ZYLDiscovery::localReceiverPort, [](std::string_view probe) {
      if (probe != ZYLDiscovery::localReceiverProbe) return std::vector<Responder::Answer>{};
      return std::vector<Responder::Answer>{
          {R"({"protocolVersion":2,"product":"ZYLStreamLocalAccess","version":4,"localAccessVersion":4,)"
           R"("deviceId":"ns-player","device":"Kamar"})",
           ""}};
    });
  });
  return peers;
}

// Two veth links from the scanning namespace to the peer namespace, on two
// subnets, and a default route so the limited broadcast has a way out.
void wire(const NetworkNamespace& scanner, const NetworkNamespace& peer) {
  for (const char* subnet : {"1", "2"}) {
    const std::string near = std::string("s") + subnet, far = std::string("p") + subnet;
    run(scanner, {"ip", "link", "add", near, "type", "veth", "peer", "name", far, "netns", peer.name()});
    run(scanner, {"ip", "addr", "add", std::string("10.231.") + subnet + ".1/24", "brd", "+", "dev", near});
    run(peer, {"ip", "addr", "add", std::string("10.231.") + subnet + ".2/24", "brd", "+", "dev", far});
    run(scanner, {"ip", "link", "set", near, "up"});
    run(peer, {"ip", "link", "set", far, "up"});
  }
  run(scanner, {"ip", "route", "add", "default", "dev", "s1"});
}

void broadcastScanFindsThePeers(const NetworkNamespace& scanner, const Peers& peers) {
  ZYLDiscoverySnapshot found;
  std::optional<std::string> ownAddress;
  test::runInNamespace(scanner.name(), [&] {
    ownAddress = ZYLDiscoveryClient::localNetworkAddress();
    // 0.3 s: exactly one burst.
    found = ZYLDiscoveryClient::scan(0.3).get();
  });
  EXPECT_EQ(ownAddress, "10.231.1.1");

  // Three targets (255.255.255.255, 10.231.1.255, 10.231.2.255), four probes each.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (peers.probes() < 12 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(peers.probes(), 12u);
  EXPECT_EQ(peers.host->received().size(), 3u);
  EXPECT_EQ(peers.local->received().size(), 3u);

  ASSERT_EQ(found.hosts.size(), 1u);
  const ZYLDiscoveredHost& host = found.hosts[0];
  EXPECT_EQ(host.id, "ns-host");
  EXPECT_EQ(host.name, "Studio");
  EXPECT_EQ(host.operatingSystem, "linux");
  EXPECT_TRUE(host.address == "10.231.1.2" || host.address == "10.231.2.2") << host.address;
  ASSERT_EQ(found.receivers.size(), 2u);
  EXPECT_EQ(found.receivers[0].id, "ns-player");  // "Kamar" before "Layar"
  EXPECT_TRUE(found.receivers[0].localAccess);
  EXPECT_EQ(found.receivers[1].id, "ns-tv");
  EXPECT_FALSE(found.receivers[1].localAccess);
}

// The watcher's "main thread" here is the namespace thread itself, so the
// default address read sees the namespace's interfaces.
void addressChangeIsReportedOnce(const NetworkNamespace& scanner) {
  run(scanner, {"ip", "link", "add", "w0", "type", "veth", "peer", "name", "w1"});
  run(scanner, {"ip", "link", "set", "w0", "up"});
  run(scanner, {"ip", "link", "set", "w1", "up"});
  // The kernel announces a carrier change late; let those notices pass
  // before watching, so the only one the watcher sees is the new address.
  for (const char* link : {"w0", "w1"}) {
    const std::string state = std::string("/sys/class/net/") + link + "/operstate";
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (scanner.exec({"grep", "-qx", "up", state}) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
  }

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool started = false;
  std::size_t reads = 0;
  int changes = 0;
  std::optional<std::string> lastRead;

  std::thread watcher([&] {
    test::runInNamespace(scanner.name(), [&] {
      const auto lifecycle = ZYLLocalDiscoveryLifecycle::create(
          [&] {
            ++reads;
            lastRead = ZYLDiscoveryClient::localNetworkAddress();
            return lastRead;
          },
          [&] { ++changes; },
          [&](std::function<void()> task) {
            {
              std::lock_guard lock(mutex);
              tasks.push_back(std::move(task));
            }
            wake.notify_all();
          });
      lifecycle->start();
      {
        std::lock_guard lock(mutex);
        started = true;
      }
      wake.notify_all();
      // Run posted tasks until the change arrived and a quiet second passed.
      auto quietUntil = std::chrono::steady_clock::now() + 10s;
      for (;;) {
        std::unique_lock lock(mutex);
        if (!wake.wait_until(lock, quietUntil, [&] { return !tasks.empty(); })) break;
        auto task = std::move(tasks.front());
        tasks.pop_front();
        lock.unlock();
        task();
        if (changes > 0) quietUntil = std::chrono::steady_clock::now() + 1s;
      }
      lifecycle->stop();
    });
  });
  {
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return started; });
  }
  EXPECT_EQ(lastRead, "10.231.1.1");
  run(scanner, {"ip", "addr", "add", "10.1.0.1/24", "dev", "w0"});
  watcher.join();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(reads, 2u);
  EXPECT_EQ(lastRead, "10.1.0.1");
}

// One test: the namespaces are built once and the steps run in order.
TEST(DiscoveryNetworkNamespace, BroadcastScanAndAddressWatch) {
  if (!NetworkNamespace::available()) GTEST_SKIP() << "network namespaces need root and iproute2";
  const NetworkNamespace scanner, peer;
  ASSERT_NO_FATAL_FAILURE(wire(scanner, peer));
  const Peers peers = startPeers(peer);
  {
    SCOPED_TRACE("broadcast scan");
    broadcastScanFindsThePeers(scanner, peers);
  }
  {
    SCOPED_TRACE("address watch");
    addressChangeIsReportedOnce(scanner);
  }
}

}  // namespace
}  // namespace zyl::core
