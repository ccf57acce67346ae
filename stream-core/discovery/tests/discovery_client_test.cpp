/*
 * Checks how the discovery client picks addresses from an interface list, and how a scan sends
 * probes, times itself and gathers replies. The interface tests feed hand-made lists through a
 * provider function, so the machine's real interfaces play no part. The scan tests use real
 * sockets on loopback: the options point the probe ports at Responder objects, which record what
 * arrives and may answer. Where timing matters, a test clock is set up before the scan and moved
 * by hand, but only after the opening burst has arrived.
 */
#include "stream-core/discovery/discovery_client.hpp"

#include <net/if.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "stream-core/discovery/tests/discovery_test_support.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using test::ipv4;
using test::Responder;

constexpr unsigned kUpBroadcast = IFF_UP | IFF_BROADCAST;

// The family is fixed to AF_INET, so tests that need an IPv6 or address-less entry build the
// struct directly. Without a broadcast argument the field stays nullopt.
ZYLInterfaceEntry entry(std::string name, unsigned flags, const char* address, const char* broadcast = nullptr) {
  ZYLInterfaceEntry made{std::move(name), flags, AF_INET, ipv4(address), std::nullopt};
  if (broadcast != nullptr) made.broadcast = ipv4(broadcast);
  return made;
}

// The lambda owns a copy of the entries, so the provider can outlive the argument and be called
// repeatedly with the same result. An empty vector still gives an engaged optional, meaning the
// list was read and held nothing.
ZYLInterfaceListProvider listOf(std::vector<ZYLInterfaceEntry> entries) {
  return [entries] { return std::optional(entries); };
}

// A disengaged optional stands for a list that could not be read, as opposed to listOf({}).
const ZYLInterfaceListProvider kFailingList = [] { return std::optional<std::vector<ZYLInterfaceEntry>>(); };

// Linux only. Reading the directory takes a descriptor of its own, which is counted too, so the
// result is good for comparing two calls rather than as an exact figure.
std::size_t openDescriptors() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

TEST(DiscoveryInterfaces, OwnAddressesBroadcastTargetsAndPreferredInterface) {
  // This is the only en0 in the list. Being IPv6, it must add no address and must not become the
  // preferred one.
  ZYLInterfaceEntry ipv6{"en0", kUpBroadcast, AF_INET6, 0, std::nullopt};
  ZYLInterfaceEntry noAddress{"tun0", IFF_UP, 0, 0, std::nullopt};
  const ZYLInterfaceAddresses addresses = interfaceAddresses(listOf({
      entry("lo", IFF_UP | IFF_LOOPBACK, "127.0.0.1"),
      entry("eth0", kUpBroadcast, "192.168.1.5", "192.168.1.255"),
      entry("eth1", kUpBroadcast, "10.0.0.3", "10.0.0.255"),
      entry("wlan0", kUpBroadcast, "172.16.0.9", "255.255.255.255"),
      entry("down0", IFF_BROADCAST, "172.20.0.1", "172.20.0.255"),
      entry("ptp0", IFF_UP | IFF_POINTOPOINT, "100.64.0.1", "100.64.0.2"),
      ipv6,
      noAddress,
  }));
  // The loopback and down entries are left out. A point-to-point link still counts as one of our
  // own addresses.
  EXPECT_EQ(addresses.locals, (std::set{ipv4("192.168.1.5"), ipv4("10.0.0.3"), ipv4("172.16.0.9"),
                                        ipv4("100.64.0.1")}));
  EXPECT_EQ(addresses.broadcasts, (std::set{ipv4("192.168.1.255"), ipv4("10.0.0.255"), ipv4("255.255.255.255")}));
  EXPECT_EQ(addresses.preferred, std::nullopt);
  // Two subnet broadcasts plus the limited one, which the third interface repeats.
  EXPECT_EQ(broadcastTargets(addresses),
            (std::vector{ipv4("10.0.0.255"), ipv4("192.168.1.255"), ipv4("255.255.255.255")}));

  // A failed read gives the same value as having no interfaces, and the limited broadcast remains
  // as a target, so a scan still has somewhere to send.
  const ZYLInterfaceAddresses unreadable = interfaceAddresses(kFailingList);
  EXPECT_EQ(unreadable, ZYLInterfaceAddresses{});
  EXPECT_EQ(broadcastTargets(unreadable), std::vector{ipv4("255.255.255.255")});
}

TEST(DiscoveryInterfaces, LocalNetworkAddressPrefersEn0ElseSmallestText) {
  ZYLInterfaceEntry en0v6{"en0", kUpBroadcast, AF_INET6, 0, std::nullopt};
  struct Case {
    const char* what;
    ZYLInterfaceListProvider interfaces;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"en0 wins", listOf({entry("en1", kUpBroadcast, "10.0.0.3"), entry("en0", kUpBroadcast, "192.168.1.5")}),
       "192.168.1.5"},
      {"without en0 the smallest text",
       listOf({entry("en1", kUpBroadcast, "192.168.1.5"), entry("eth0", kUpBroadcast, "10.0.0.3")}), "10.0.0.3"},
      {"text order, not numeric order",
       listOf({entry("eth0", kUpBroadcast, "9.0.0.1"), entry("eth1", kUpBroadcast, "10.0.0.3")}), "10.0.0.3"},
      {"a later en0 replaces an earlier one",
       listOf({entry("en0", kUpBroadcast, "192.168.1.5"), entry("en0", kUpBroadcast, "192.168.1.7")}),
       "192.168.1.7"},
      {"en0 down, loopback and IPv6 do not count",
       listOf({entry("en0", IFF_BROADCAST, "10.0.0.1"), entry("lo", IFF_UP | IFF_LOOPBACK, "127.0.0.1"), en0v6,
               entry("en1", kUpBroadcast, "192.168.1.5")}),
       "192.168.1.5"},
      {"nothing up", listOf({entry("lo", IFF_UP | IFF_LOOPBACK, "127.0.0.1")}), std::nullopt},
      {"empty list", listOf({}), std::nullopt},
      {"unreadable list", kFailingList, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ZYLDiscoveryClient::localNetworkAddress(c.interfaces), c.expected);
  }
}

bool isJsonProbe(std::string_view probe) { return probe == ZYLDiscovery::hostProbe(); }

// Carries the members a host reply must have plus a name. Ports are left out, so the parser's
// defaults apply.
std::string hostReply(const char* id, const char* name) {
  return Json{{"product", "ZYL Stream Host"}, {"protocolVersion", 3}, {"hostId", id}, {"name", name}}.dump();
}

// Every probe of a scan lands on one recording responder, so the order
// within each burst shows.
ZYLDiscoveryClient::Options toOneResponder(const Responder& responder) {
  ZYLDiscoveryClient::Options options;
  options.interfaces = listOf({});
  // A single target keeps a burst at four datagrams, the number expectBursts counts on.
  options.targets = std::vector{ipv4("127.0.0.1")};
  options.receiverPort = options.localReceiverPort = options.hostPort = responder.port();
  return options;
}

// Checks the total and the order inside each burst: receiver probe, local receiver probe, then the
// JSON probe twice. Burst 1, for example, takes up indexes 4 to 7. The size assertion comes first
// because the loop indexes without bounds checks.
void expectBursts(const Responder& responder, std::size_t bursts) {
  const std::vector<std::string> received = responder.received();
  ASSERT_EQ(received.size(), 4 * bursts);
  const std::string json = ZYLDiscovery::hostProbe();
  for (std::size_t burst = 0; burst < bursts; ++burst) {
    SCOPED_TRACE("burst " + std::to_string(burst));
    EXPECT_EQ(received[4 * burst], ZYLDiscovery::receiverProbe);
    EXPECT_EQ(received[4 * burst + 1], ZYLDiscovery::localReceiverProbe);
    EXPECT_EQ(received[4 * burst + 2], json);
    EXPECT_EQ(received[4 * burst + 3], json);
  }
}

TEST(DiscoveryScan, SendsABurstAt0And350And900Milliseconds) {
  struct Case {
    double timeout;
    std::size_t bursts;
  };
  // Only bursts due before the time-out are sent: 0.3 ends ahead of the one at 0.35, 0.5 takes in
  // two, and 1.0 takes in all three, which makes 12 datagrams.
  for (const Case c : {Case{0.3, 1}, Case{0.5, 2}, Case{1.0, 3}}) {
    SCOPED_TRACE("time-out " + std::to_string(c.timeout));
    platform::ScopedTestClock clock;
    const auto start = clock.now();
    // Turns a time since the start into the step still missing. Going from 0.34 to 0.351 advances
    // the clock by 11 ms, so successive calls do not add up errors.
    const auto advanceTo = [&](double seconds) {
      clock.advance(start + std::chrono::duration_cast<platform::Nanoseconds>(std::chrono::duration<double>(seconds)) -
                    clock.now());
    };
    Responder responder("127.0.0.1", 0, nullptr);
    auto scan = ZYLDiscoveryClient::scan(c.timeout, {}, toOneResponder(responder));
    // The clock must stand still until the first burst is in, otherwise the scan could take a
    // later start time and shift every following burst.
    ASSERT_TRUE(responder.waitForCount(4));
    std::size_t sent = 1;
    for (const double burstTime : {0.35, 0.9}) {
      if (burstTime >= c.timeout) break;
      // Ten milliseconds before the burst is due nothing new may arrive. The real sleep gives the
      // scan thread time to send too early if it were going to.
      advanceTo(burstTime - 0.01);
      std::this_thread::sleep_for(200ms);  // more than two receive slices
      EXPECT_EQ(responder.received().size(), 4 * sent);
      advanceTo(burstTime + 0.001);
      ++sent;
      ASSERT_TRUE(responder.waitForCount(4 * sent));
    }
    advanceTo(c.timeout + 0.001);
    // This limit is in real time and only keeps a scan that never ends from hanging the test.
    ASSERT_EQ(scan.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(scan.get(), ZYLDiscoverySnapshot{});
    std::this_thread::sleep_for(100ms);  // anything still in flight would land now
    expectBursts(responder, c.bursts);
  }
}

TEST(DiscoveryScan, ClampsTheTimeoutTo200MillisecondsAnd5Seconds) {
  struct Case {
    double requested;
    double scanned;
  };
  // Zero, negative, too small and NaN requests all become 0.2 s, and 9 becomes 5 s.
  for (const Case c : {Case{0, 0.2}, Case{-1, 0.2}, Case{0.1, 0.2}, Case{std::nan(""), 0.2}, Case{9, 5}}) {
    SCOPED_TRACE("requested " + std::to_string(c.requested));
    platform::ScopedTestClock clock;
    Responder responder("127.0.0.1", 0, nullptr);
    auto scan = ZYLDiscoveryClient::scan(c.requested, {}, toOneResponder(responder));
    ASSERT_TRUE(responder.waitForCount(4));  // the scan has read its start time
    // Stops 10 ms short of the clamped end, where the scan must still be running. The 20 ms step
    // below then passes it: 0.19 becomes 0.21, and 4.99 becomes 5.01.
    clock.advance(std::chrono::duration_cast<platform::Nanoseconds>(std::chrono::duration<double>(c.scanned - 0.01)));
    EXPECT_EQ(scan.wait_for(250ms), std::future_status::timeout);
    clock.advance(20ms);
    ASSERT_EQ(scan.wait_for(5s), std::future_status::ready);
    // Rethrows anything the scan threw, which waiting alone would not show.
    scan.get();
  }
}

TEST(DiscoveryScan, StopEndsTheScanAndEveryScanClosesItsSocket) {
  platform::ScopedTestClock clock;  // frozen: only the stop request can end this scan
  Responder responder("127.0.0.1", 0, [](std::string_view probe) {
    return probe == ZYLDiscovery::receiverProbe
               ? std::vector<Responder::Answer>{{R"({"protocolVersion":2,"product":"ZYL Stream TV"})", ""}}
               : std::vector<Responder::Answer>{};
  });
  // Counted once the responder exists, so its descriptors are in both counts and only one left
  // behind by the scan can make them differ.
  const std::size_t before = openDescriptors();
  std::stop_source stop;
  auto scan = ZYLDiscoveryClient::scan(5, stop.get_token(), toOneResponder(responder));
  ASSERT_TRUE(responder.waitForCount(4));
  std::this_thread::sleep_for(100ms);  // the reply is read
  stop.request_stop();
  ASSERT_EQ(scan.wait_for(5s), std::future_status::ready);
  // Stopping early does not discard what was found: the reply read before the request is still in
  // the snapshot.
  const ZYLDiscoverySnapshot found = scan.get();
  ASSERT_EQ(found.receivers.size(), 1u);
  EXPECT_EQ(found.receivers[0].address, "127.0.0.1");
  EXPECT_EQ(openDescriptors(), before);
}

TEST(DiscoveryScan, CollectsRepliesDropsOwnAddressesAndSortsByName) {
  // Hosts answer the JSON probe on the host port; "h1" answers twice and
  // the second name must win. A valid reply from an address of our own is
  // ignored; the same reply from a foreign address is kept.
  Responder hosts("127.0.0.1", 0, [](std::string_view probe) {
    // The JSON probe is the only one answered here, so the replies below come once per JSON probe
    // received.
    if (!isJsonProbe(probe)) return std::vector<Responder::Answer>{};
    return std::vector<Responder::Answer>{
        {hostReply("g", "gamma"), ""},
        {hostReply("h1", "First"), ""},
        {hostReply("b", "beta"), ""},
        {hostReply("own", "Own"), "127.0.0.2"},
        {hostReply("d", "delta"), "127.0.0.3"},
        {"not json at all", ""},
        {R"({"product":"ZYL Stream Host","protocolVersion":2,"hostId":"old"})", ""},
        {hostReply("h1", "Second"), ""},
        {hostReply("a", "Alpha"), ""},
    };
  });
  Responder televisions("127.0.0.1", 0, [](std::string_view probe) {
    if (probe != ZYLDiscovery::receiverProbe) return std::vector<Responder::Answer>{};
    return std::vector<Responder::Answer>{{R"({"protocolVersion":2,"product":"ZYL Stream TV"})", ""}};
  });
  Responder locals("127.0.0.1", 0, [](std::string_view probe) {
    if (probe != ZYLDiscovery::localReceiverProbe) return std::vector<Responder::Answer>{};
    return std::vector<Responder::Answer>{
        {R"({"protocolVersion":2,"product":"ZYLStreamLocalAccess","version":4,"localAccessVersion":4,)"
         R"("deviceId":"dev-9","device":"Ruang Tamu","port":28010})",
         ""}};
  });

  ZYLDiscoveryClient::Options options;
  options.interfaces = listOf({entry("eth0", kUpBroadcast, "127.0.0.2", "127.255.255.255")});
  options.targets = std::vector{ipv4("127.0.0.1")};
  options.hostPort = hosts.port();
  options.receiverPort = televisions.port();
  options.localReceiverPort = locals.port();
  // Runs on the real clock. Half a second covers two bursts, so the responders are probed again
  // and the repeated replies must not add entries.
  const ZYLDiscoverySnapshot found = ZYLDiscoveryClient::scan(0.5, {}, options).get();

  std::vector<std::pair<std::string, std::string>> hostIdsAndNames;
  for (const auto& host : found.hosts) hostIdsAndNames.emplace_back(host.id, host.name);
  // The order ignores case: by plain character order "Second" would come before "beta". Each id
  // appears once, with the name from its last reply.
  EXPECT_EQ(hostIdsAndNames, (std::vector<std::pair<std::string, std::string>>{
                                 {"a", "Alpha"}, {"b", "beta"}, {"d", "delta"}, {"g", "gamma"}, {"h1", "Second"}}));
  ASSERT_EQ(found.hosts.size(), 5u);
  EXPECT_EQ(found.hosts[2].address, "127.0.0.3");
  EXPECT_EQ(found.hosts[0].address, "127.0.0.1");
  // The television sent neither id, name nor port, so its address serves as the id and the
  // defaults fill the rest. "Ruang Tamu" sorts ahead of "ZYL Stream Receiver".
  EXPECT_EQ(found.receivers,
            (std::vector<ZYLDiscoveredReceiver>{
                {"dev-9", "Ruang Tamu", "127.0.0.1", 28010, "ready", true},
                {"127.0.0.1", "ZYL Stream Receiver", "127.0.0.1", 28000, "ready", false},
            }));
}

}  // namespace
}  // namespace zyl::core
