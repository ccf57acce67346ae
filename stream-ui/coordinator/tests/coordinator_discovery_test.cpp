// Discovery refreshes on the test's main queue and clock, with a scripted
// scanner, and how a scan result becomes cards.
#include "stream-ui/coordinator/discovery_presentation.hpp"
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"

namespace zyl::ui {
namespace {

using namespace std::chrono_literals;
using test::CoordinatorFixture;
using test::host;
using test::receiver;
using test::Snapshot;
using T = ZYLMobileCoordinatorTesting;

// The English text a manual scan leaves when it yields no cards for the current role.
const std::string kNothingFound = "Search completed. No available devices responded on the local network.";

Snapshot hosts(std::vector<core::ZYLDiscoveredHost> found) {
  Snapshot snapshot;
  snapshot.hosts = std::move(found);
  return snapshot;
}

// Keeps the order of the cards, so the comparisons below check order as well as content.
std::vector<std::string> ids(const ZYLDashboardPresentation& shown) {
  std::vector<std::string> found;
  for (const auto& card : shown.devices) found.push_back(card.id());
  return found;
}

class CoordinatorDiscovery : public CoordinatorFixture {
 protected:
  // Starts the first scan, then moves the network to 10.0.0.5 while that scan is still out.
  std::shared_ptr<ZYLMobileCoordinator> startAndChangeNetwork() {
    // The caller must first script an answer with a hold; otherwise the scan would already be over
    // when the network changes. The first runPending sends the scan out, the second delivers the
    // change.
    const auto coordinator = make();
    coordinator->start();
    mainQueue.runPending();
    network.change("10.0.0.5");
    mainQueue.runPending();
    return coordinator;
  }
  // Time moves only when a test says so, and the work that came due runs only in runPending, so
  // both steps belong together.
  void advance(std::chrono::nanoseconds by) {
    clock.advance(by);
    mainQueue.runPending();
  }
  bool searching(const ZYLMobileCoordinator& coordinator) const { return coordinator.presentation()->searching; }
  std::optional<std::string> message(const ZYLMobileCoordinator& coordinator) const {
    return coordinator.presentation()->searchMessage;
  }

  // Replaces real waiting: the one-second and ten-second limits are tested to the millisecond
  // without sleeping.
  platform::ScopedTestClock clock;
};

TEST_F(CoordinatorDiscovery, AManualResultKeepsSearchingForASecondAndAnAutomaticOneClearsAtOnce) {
  // Answers are used up in order, one for each scan. The second member is an optional hold;
  // without one the scan ends as soon as the queue runs.
  scripted.answers.push_back({hosts({host("h1", "One")}), std::nullopt});
  scripted.answers.push_back({hosts({host("h2", "Two")}), std::nullopt});
  const auto coordinator = make();
  coordinator->start();
  mainQueue.runPending();
  // The first scan is automatic, so its result shows although the clock has not moved.
  EXPECT_FALSE(searching(*coordinator));
  EXPECT_EQ(ids(*coordinator->presentation()), std::vector<std::string>{"h1"});
  EXPECT_EQ(coordinator->presentation()->networkLabel, "192.168.1.20");

  coordinator->refresh();
  mainQueue.runPending();
  EXPECT_TRUE(searching(*coordinator));
  // 999 ms and then 1 ms bracket the full second: the old card must still stand just before it and
  // the new one must be there exactly at it.
  advance(999ms);
  EXPECT_TRUE(searching(*coordinator));
  EXPECT_EQ(ids(*coordinator->presentation()), std::vector<std::string>{"h1"}) << "applied only after the second";
  advance(1ms);
  EXPECT_FALSE(searching(*coordinator));
  EXPECT_EQ(ids(*coordinator->presentation()), std::vector<std::string>{"h2"});
  EXPECT_FALSE(message(*coordinator));
  EXPECT_FALSE(T::scanning(*coordinator));
}

// Nothing is scripted, so the scan finds no devices. The message appears after 1 s and goes 10 s
// later, at 11 s on the test clock.
TEST_F(CoordinatorDiscovery, AnEmptyManualResultShowsItsMessageForTenSeconds) {
  const auto coordinator = make();
  coordinator->refresh();
  mainQueue.runPending();
  advance(1s);
  EXPECT_FALSE(searching(*coordinator));
  EXPECT_EQ(message(*coordinator), kNothingFound);
  // One millisecond short of the ten seconds. The coordinator still counts as scanning here,
  // although the presentation no longer shows a search.
  advance(9999ms);
  EXPECT_EQ(message(*coordinator), kNothingFound);
  EXPECT_TRUE(T::scanning(*coordinator)) << "automatic refreshes wait meanwhile";
  advance(1ms);
  EXPECT_FALSE(message(*coordinator));
  EXPECT_FALSE(T::scanning(*coordinator));
}

TEST_F(CoordinatorDiscovery, DevicesAppearingDuringTheMessageKeepIt) {
  // A player is shown hosts, so a scan that found just a receiver counts as empty for that role
  // and brings up the message.
  Snapshot onlyReceivers;
  onlyReceivers.receivers = {receiver("tv", "Television")};
  scripted.answers.push_back({onlyReceivers, std::nullopt});
  const auto coordinator = make(ZYLUIRole::player);
  coordinator->refresh();
  mainQueue.runPending();
  advance(1s);
  EXPECT_EQ(message(*coordinator), kNothingFound);
  coordinator->setRole(ZYLUIRole::host);  // the receivers' cards from the same scan
  mainQueue.runPending();
  EXPECT_EQ(ids(*coordinator->presentation()), std::vector<std::string>{"tv"});
  // The ten seconds pass, but there is a card by now, so the message is not cleared. The scan
  // count of 1 shows that the card came from the stored snapshot.
  advance(10s);
  EXPECT_EQ(message(*coordinator), kNothingFound);
  EXPECT_EQ(*scripted.scans, 1);
}

TEST_F(CoordinatorDiscovery, AManualRefreshDuringAScanDropsTheOldResultAndItsMessage) {
  // The first scan waits on this until the test gives it a value, so the second refresh is certain
  // to arrive while the first is still out.
  platform::OneShot<bool> hold;
  scripted.answers.push_back({std::string("old scan failed"), hold});
  scripted.answers.push_back({hosts({host("new", "New")}), std::nullopt});
  const auto coordinator = make();
  coordinator->refresh();
  mainQueue.runPending();
  coordinator->refresh();
  mainQueue.runPending();
  hold.give(true);
  advance(1s);
  EXPECT_EQ(ids(*coordinator->presentation()), std::vector<std::string>{"new"});
  EXPECT_FALSE(message(*coordinator));
  EXPECT_FALSE(searching(*coordinator));
  // Leaves the dropped failure two more seconds to show up, in case its message were merely late.
  advance(2s);
  EXPECT_FALSE(message(*coordinator));
  // Both scans ran to their end, so the old result was thrown away and did not simply never
  // arrive.
  EXPECT_EQ(*scripted.finished, 2);
}

TEST_F(CoordinatorDiscovery, ANetworkChangeDuringAScanDropsItsResultAndScansAgain) {
  platform::OneShot<bool> hold;
  scripted.answers.push_back({hosts({host("old", "Old")}), hold});
  scripted.answers.push_back({hosts({host("new", "New")}), std::nullopt});
  const auto coordinator = startAndChangeNetwork();
  // The held scan ends after the address has changed, so its hosts belong to the old network:
  // "old" must not appear, and a second scan supplies "new".
  hold.give(true);
  mainQueue.runPending();
  EXPECT_EQ(*scripted.scans, 2);
  EXPECT_EQ(ids(*coordinator->presentation()), std::vector<std::string>{"new"});
  EXPECT_EQ(coordinator->presentation()->networkLabel, "10.0.0.5");
  EXPECT_FALSE(searching(*coordinator));
}

TEST_F(CoordinatorDiscovery, ANetworkChangeDuringAScanWithoutAnAddressLeftShowsNoNetwork) {
  platform::OneShot<bool> hold;
  scripted.answers.push_back({hosts({host("old", "Old")}), hold});
  const auto coordinator = startAndChangeNetwork();
  *network.address = std::nullopt;  // gone again before the scan ends
  hold.give(true);
  mainQueue.runPending();
  // Without an address there is nothing to scan on, so the count stays at 1 and the held result is
  // dropped without a replacement.
  EXPECT_EQ(*scripted.scans, 1);
  EXPECT_TRUE(coordinator->presentation()->devices.empty());
  EXPECT_FALSE(searching(*coordinator));
  EXPECT_EQ(coordinator->presentation()->networkLabel, "Network unavailable");
  EXPECT_FALSE(T::scanning(*coordinator));
}

// The first scan supplies a card, and the second fails with a reason. A failure waits out the same
// second as a result and leaves the existing card in place.
TEST_F(CoordinatorDiscovery, AFailedManualScanSaysSoAfterASecondAndKeepsTheCards) {
  scripted.answers.push_back({hosts({host("h1", "One")}), std::nullopt});
  scripted.answers.push_back({std::string("socket_unavailable"), std::nullopt});
  const auto coordinator = make();
  coordinator->start();
  mainQueue.runPending();
  coordinator->refresh();
  mainQueue.runPending();
  advance(999ms);
  EXPECT_TRUE(searching(*coordinator));
  EXPECT_FALSE(message(*coordinator));
  advance(1ms);
  EXPECT_FALSE(searching(*coordinator));
  EXPECT_EQ(message(*coordinator), "Discovery failed: socket_unavailable");
  EXPECT_EQ(ids(*coordinator->presentation()), std::vector<std::string>{"h1"});
}

TEST_F(CoordinatorDiscovery, AnAutomaticRefreshWithAValidSnapshotRebuildsWithoutScanning) {
  Snapshot both = hosts({host("h1", "One")});
  both.receivers = {receiver("r1", "Receiver", "", "192.168.1.41")};
  scripted.answers.push_back({both, std::nullopt});
  const auto coordinator = make(ZYLUIRole::player);
  coordinator->start();
  mainQueue.runPending();
  // Changing the role asks for an automatic refresh. The snapshot is still valid, so the cards are
  // rebuilt from its receivers and the scan count stays at 1.
  coordinator->setRole(ZYLUIRole::host);
  mainQueue.runPending();
  EXPECT_EQ(*scripted.scans, 1);
  ASSERT_EQ(coordinator->presentation()->devices.size(), 1u);
  // A receiver without a status counts as online, and its detail is the bare address with no
  // platform in front.
  EXPECT_EQ(coordinator->presentation()->devices[0],
            ZYLDevicePresentation("r1", "Receiver", "192.168.1.41", ZYLDevicePlatform::unknown, ZYLDeviceState::online,
                                  false, false));
}

TEST_F(CoordinatorDiscovery, ASelectionMissingFromTheResultIsClearedCaseSensitively) {
  // The ids differ in letter case alone: "HOST-A" must clear the stored "host-a", while an exact
  // match keeps both the selection and the pairing code's device.
  for (const std::string found : {"HOST-A", "host-a"}) {
    SCOPED_TRACE(found);
    auto record = startingRecord();
    record.selectedDeviceID = "host-a";
    record.pairingCodeDeviceID = "host-a";
    const auto coordinator = make(ZYLUIRole::player, record);
    // Hands the result straight to the coordinator, so neither a scan nor the clock is involved.
    T::apply(*coordinator, hosts({host(found, "A")}));
    const bool kept = found == "host-a";
    EXPECT_EQ(coordinator->presentation()->selectedDeviceID.has_value(), kept);
    EXPECT_EQ(coordinator->presentation()->pairingCodeDeviceID.has_value(), kept);
  }
}

TEST_F(CoordinatorDiscovery, ACoordinatorReleasedMidScanIsLeftAlone) {
  platform::OneShot<bool> hold;
  scripted.answers.push_back({hosts({host("h1", "One")}), hold});
  auto coordinator = make();
  coordinator->start();
  mainQueue.runPending();
  // A weak pointer can tell whether the pending scan still holds the coordinator: if it did, the
  // reset below would not expire it.
  const std::weak_ptr<ZYLMobileCoordinator> weak = coordinator;
  coordinator.reset();
  EXPECT_TRUE(weak.expired()) << "no task keeps it";
  // Lets the scan end after its coordinator is gone. It has to finish normally and find nobody to
  // deliver to.
  hold.give(true);
  mainQueue.runPending();
  EXPECT_EQ(*scripted.finished, 1);
  network.change("10.0.0.9");  // the watcher went with it
  mainQueue.runPending();
  EXPECT_EQ(*scripted.scans, 1);
}

TEST_F(CoordinatorDiscovery, CardsFollowTheMappingTables) {
  // Adds one launch mode to a host, so the table can show that the mode alone does not set a
  // card's flag.
  auto steam = [](core::ZYLDiscoveredHost made) {
    made.launchModes.insert("steam_game");
    return made;
  };
  const Snapshot snapshot = [&] {
    Snapshot made = hosts({host("u", "Ubuntu box", "UBUNTU", "Available", "10.0.0.1"),
                           host("s", "Streaming", "linux", "streaming", "10.0.0.2"),
                           host("e", "Empty", "", "", "10.0.0.3"), steam(host("w", "Win", "windows", "busy", "10.0.0.4")),
                           steam(host("a", "Droid", "android", "Connecting", "10.0.0.5")),
                           steam(host("m", "Mac", "OSX", "ready", "10.0.0.6"))});
    made.receivers = {receiver("r1", "Busy TV", "streaming", "10.0.1.1"), receiver("r2", "TV", "", "10.0.1.2"),
                      receiver("r3", "Odd", "asleep", "10.0.1.3")};
    return made;
  }();
  using P = ZYLDevicePlatform;
  using S = ZYLDeviceState;
  // "streaming" is no known host status and ends as offline, as does an empty one, while
  // "Available" and "ready" both mean online. Windows, Android and macOS all carry steam_game, yet
  // only the Android card has its first flag set.
  const std::vector<ZYLDevicePresentation> players{
      {"u", "Ubuntu box", "Linux \u00B7 10.0.0.1", P::linux, S::online, false, false},
      {"s", "Streaming", "Linux \u00B7 10.0.0.2", P::linux, S::offline, false, false},
      {"e", "Empty", "Unknown \u00B7 10.0.0.3", P::unknown, S::offline, false, false},
      {"w", "Win", "Windows \u00B7 10.0.0.4", P::windows, S::busy, false, false},
      {"a", "Droid", "Android \u00B7 10.0.0.5", P::android, S::connecting, true, false},
      {"m", "Mac", "macOS \u00B7 10.0.0.6", P::macOS, S::online, false, false},
  };
  EXPECT_EQ(ZYLDiscoveryPresentation::devices(snapshot, ZYLUIRole::player), players);
  // Receivers follow another table than hosts: "streaming" means busy and an empty status means
  // online. An unknown word such as "asleep" is offline in both.
  const std::vector<ZYLDevicePresentation> receivers{
      {"r1", "Busy TV", "10.0.1.1", P::unknown, S::busy, false, false},
      {"r2", "TV", "10.0.1.2", P::unknown, S::online, false, false},
      {"r3", "Odd", "10.0.1.3", P::unknown, S::offline, false, false},
  };
  EXPECT_EQ(ZYLDiscoveryPresentation::devices(snapshot, ZYLUIRole::host), receivers);

  // The language is read when the cards are built, so the unknown system "plan9" gets the
  // Indonesian word here.
  language.store(platform::Json("indonesian"));
  EXPECT_EQ(ZYLDiscoveryPresentation::devices(hosts({host("x", "X", "plan9", "", "1.2.3.4")}), ZYLUIRole::player)[0]
                .detail(),
            "Tidak diketahui \u00B7 1.2.3.4");
  // Whole words only.
  EXPECT_EQ(ZYLDiscoveryPresentation::platform(" linux"), P::unknown);
  // Letter case is ignored, but spaces are not trimmed: "Mac" matches, while " linux" and "ONLINE
  // " fall through to unknown and offline.
  EXPECT_EQ(ZYLDiscoveryPresentation::platform("Mac"), P::macOS);
  EXPECT_EQ(ZYLDiscoveryPresentation::state("ONLINE "), S::offline);
}

}  // namespace
}  // namespace zyl::ui
