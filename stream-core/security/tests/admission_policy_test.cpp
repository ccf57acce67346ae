#include "stream-core/security/admission_policy.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "platform/unique_fd.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using Place = ZYLAdmissionPolicy::Place;

constexpr ZYLAdmissionPolicy::Limits kLimits{4, 2, 2s, 8s};
constexpr auto kEventWait = 10s;

// One admitted connection, as the policy's closer leaves it.
struct Held {
  std::shared_ptr<Place> place;
  std::shared_ptr<std::promise<void>> closed = std::make_shared<std::promise<void>>();
  std::shared_future<void> closing = closed->get_future().share();

  bool wasClosed() const { return closing.wait_for(0s) == std::future_status::ready; }
  bool awaitClosed() const { return closing.wait_for(kEventWait) == std::future_status::ready; }
};

Held admit(ZYLAdmissionPolicy& policy, const std::string& address, std::function<void()> alsoOnClose = {}) {
  Held held;
  held.place = policy.admit(address);
  held.place->closeWith([closed = held.closed, alsoOnClose] {
    if (alsoOnClose) alsoOnClose();
    closed->set_value();
  });
  return held;
}

TEST(AdmissionPolicy, ANewcomerTakesThePlaceOfTheOldestFromItsNeighbourhoodThenFromTheOneHoldingMost) {
  platform::ScopedTestClock clock;
  const auto policy = ZYLAdmissionPolicy::create("test", kLimits);
  const auto a1 = admit(*policy, "10.0.1.1");
  const auto a2 = admit(*policy, "10.0.1.1");
  const auto b1 = admit(*policy, "10.0.2.1");
  // A third from the full neighbourhood pushes out its own oldest, no one else.
  const auto a3 = admit(*policy, "10.0.1.1");
  EXPECT_TRUE(a1.wasClosed());
  EXPECT_TRUE(a1.place->takenBack());
  EXPECT_FALSE(a2.wasClosed() || b1.wasClosed() || a3.wasClosed());
  EXPECT_EQ(policy->heldFrom("10.0.1.1"), 2U);

  // With every place held, a new neighbourhood pushes out the oldest of
  // the one that holds the most.
  const auto c1 = admit(*policy, "10.0.3.1");
  EXPECT_EQ(policy->held(), 4U);
  const auto d1 = admit(*policy, "10.0.4.1");
  EXPECT_TRUE(a2.wasClosed());
  EXPECT_FALSE(b1.wasClosed() || a3.wasClosed() || c1.wasClosed() || d1.wasClosed());
  EXPECT_EQ(policy->held(), 4U);
}

// Addresses a machine takes for itself in its own network gain it nothing:
// an IPv4 /24 and an IPv6 /64 hold one address's places together.
TEST(AdmissionPolicy, TheAddressesOfOneNeighbourhoodShareOneAddresssPlaces) {
  struct Case {
    const char* first;
    const char* second;
    const char* third;
    bool shared;
  };
  const Case cases[] = {
      {"10.0.1.1", "10.0.1.2", "10.0.1.254", true},
      {"fd00::1", "fd00::2", "fd00::ffff:1", true},
      {"::ffff:10.0.1.1", "10.0.1.2", "::ffff:10.0.1.3", true},
      {"10.0.1.1", "10.0.2.1", "10.0.3.1", false},
      {"fd00::1", "fd00:0:0:1::1", "fd00:0:0:2::1", false},
  };
  for (const auto& row : cases) {
    platform::ScopedTestClock clock;
    const auto policy = ZYLAdmissionPolicy::create("test", kLimits);
    const auto first = admit(*policy, row.first);
    const auto second = admit(*policy, row.second);
    const auto third = admit(*policy, row.third);
    EXPECT_EQ(first.wasClosed(), row.shared) << row.first << " " << row.second << " " << row.third;
    EXPECT_FALSE(second.wasClosed() || third.wasClosed()) << row.first;
    EXPECT_EQ(policy->heldFrom(row.third), row.shared ? 2U : 1U) << row.third;
  }
}

// A flood from a few neighbourhoods that keeps every place taken and keeps
// reconnecting: the one peer from another keeps its place however long its
// handshake takes.
TEST(AdmissionPolicy, AFloodFromFewNeighbourhoodsNeverPushesOutALonePeerFromAnother) {
  platform::ScopedTestClock clock;
  const auto policy = ZYLAdmissionPolicy::create("test", kLimits);
  std::vector<Held> flood;
  const auto attack = [&](int rounds) {
    for (int round = 0; round < rounds; ++round)
      for (const char* address : {"10.0.1.1", "10.0.2.1"}) flood.push_back(admit(*policy, address));
  };
  attack(2);
  EXPECT_EQ(policy->held(), 4U);
  const auto lone = admit(*policy, "10.0.9.9");
  attack(20);
  EXPECT_FALSE(lone.wasClosed());
  EXPECT_EQ(policy->heldFrom("10.0.9.9"), 1U);
  EXPECT_EQ(policy->held(), 4U);
}

// Many neighbourhoods with one silent connection each, every one opened
// again as soon as it is closed: a peer that has begun its handshake keeps
// its place while any silent one is there to give way.
TEST(AdmissionPolicy, ASilentConnectionGivesWayBeforeOneInItsHandshake) {
  platform::ScopedTestClock clock;
  const auto policy = ZYLAdmissionPolicy::create("test", {4, 2, 2s, 8s});
  int next = 1;
  std::vector<Held> crowd;
  const auto arrive = [&](int count) {
    for (int i = 0; i < count; ++i) crowd.push_back(admit(*policy, "10.1." + std::to_string(next++) + ".1"));
  };
  arrive(4);
  const auto player = admit(*policy, "10.0.9.9");
  EXPECT_TRUE(crowd.front().wasClosed()) << "its arrival took the oldest silent place";
  player.place->received();
  arrive(40);
  EXPECT_FALSE(player.wasClosed());
  clock.advance(1500ms);  // past its handshake's first second: the silent still go first
  arrive(40);
  EXPECT_FALSE(player.wasClosed());

  // Once the others speak too and are in their first second, it is the
  // one to give way.
  for (auto& member : crowd)
    if (!member.wasClosed()) member.place->received();
  const auto newcomer = admit(*policy, "10.2.0.1");
  EXPECT_TRUE(player.wasClosed());
  EXPECT_FALSE(newcomer.wasClosed());
  EXPECT_EQ(policy->held(), 4U);
}

TEST(AdmissionPolicy, WhenEveryPlaceIsInItsHandshakesFirstSecondTheOldestOfThemGivesWay) {
  platform::ScopedTestClock clock;
  const auto policy = ZYLAdmissionPolicy::create("test", {3, 3, 2s, 8s});
  const auto first = admit(*policy, "10.0.1.1");
  const auto second = admit(*policy, "10.0.2.1");
  const auto third = admit(*policy, "10.0.3.1");
  second.place->received();
  clock.advance(600ms);
  first.place->received();
  third.place->received();
  clock.advance(600ms);  // only the second is past its first second
  const auto fourth = admit(*policy, "10.0.4.1");
  EXPECT_TRUE(second.wasClosed());
  fourth.place->received();
  const auto fifth = admit(*policy, "10.0.5.1");
  EXPECT_TRUE(first.wasClosed()) << "all in their first second: the oldest";
  EXPECT_FALSE(third.wasClosed() || fourth.wasClosed() || fifth.wasClosed());
  EXPECT_EQ(policy->held(), 3U);
}

// The wait for the first byte may be told late; what already lies on the
// socket when a place must give way counts.
TEST(AdmissionPolicy, BytesWaitingOnAWatchedSocketCountAsItsFirstByte) {
  platform::ScopedTestClock clock;
  const auto policy = ZYLAdmissionPolicy::create("test", {2, 2, 2s, 8s});
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const platform::UniqueFd ours(ends[0]);
  const platform::UniqueFd theirs(ends[1]);
  const auto older = admit(*policy, "10.0.1.1");
  older.place->watch(ours.get());
  const auto silent = admit(*policy, "10.0.2.1");
  ASSERT_EQ(::send(theirs.get(), "h", 1, 0), 1);  // its ClientHello, after the watch began
  const auto newcomer = admit(*policy, "10.0.3.1");
  EXPECT_TRUE(silent.wasClosed());
  EXPECT_FALSE(older.wasClosed() || newcomer.wasClosed());
}

TEST(AdmissionPolicy, APlaceIsFreeTheMomentItsConnectionGoesThroughOrCloses) {
  platform::ScopedTestClock clock;
  const auto policy = ZYLAdmissionPolicy::create("test", kLimits);
  auto first = admit(*policy, "10.0.1.1");
  const auto second = admit(*policy, "10.0.1.1");
  first.place->through();
  EXPECT_EQ(policy->heldFrom("10.0.1.1"), 1U);
  const auto third = admit(*policy, "10.0.1.1");
  EXPECT_FALSE(first.wasClosed() || second.wasClosed() || third.wasClosed());

  // A connection closed by its server leaves no place behind.
  auto closedByServer = admit(*policy, "10.0.2.1");
  closedByServer.place.reset();
  EXPECT_EQ(policy->heldFrom("10.0.2.1"), 0U);
  const auto fourth = admit(*policy, "10.0.1.1");
  EXPECT_TRUE(second.wasClosed()) << "the address is full again: its oldest still waiting gives way";
  EXPECT_FALSE(third.wasClosed() || fourth.wasClosed());
}

TEST(AdmissionPolicy, AReservedAddressKeepsPlacesNobodyElseCanTake) {
  platform::ScopedTestClock clock;
  // The reserved address shares its /24 with strangers, who cannot take its
  // places through their neighbourhood's limit either.
  const auto policy = ZYLAdmissionPolicy::create(
      "test", kLimits, [](const std::string& address) { return address == "10.0.1.9"; });
  std::vector<Held> strangers;
  for (int i = 1; i <= 4; ++i) strangers.push_back(admit(*policy, "10.0." + std::to_string(i) + ".1"));
  const auto expected = admit(*policy, "10.0.1.9");
  for (const auto& stranger : strangers) EXPECT_FALSE(stranger.wasClosed());
  // More strangers push each other out, never the expected peer.
  for (int i = 5; i <= 12; ++i) strangers.push_back(admit(*policy, "10.0." + std::to_string(i) + ".1"));
  for (int i = 0; i < 4; ++i) strangers.push_back(admit(*policy, "10.0.1.1"));
  EXPECT_FALSE(expected.wasClosed());
  EXPECT_EQ(policy->held(), 5U);
  // Its own cap still holds.
  const auto again = admit(*policy, "10.0.1.9");
  const auto third = admit(*policy, "10.0.1.9");
  EXPECT_TRUE(expected.wasClosed());
  EXPECT_FALSE(again.wasClosed() || third.wasClosed());
}

TEST(AdmissionPolicy, DeadlinesRunFromTheAcceptTheFirstByteFirstThenTheWholeRequest) {
  platform::ScopedTestClock clock;
  const auto policy = ZYLAdmissionPolicy::create("test", kLimits);
  const auto silent = admit(*policy, "10.0.1.1");
  const auto speaking = admit(*policy, "10.0.2.1");
  const auto through = admit(*policy, "10.0.3.1");
  speaking.place->received();
  through.place->received();
  through.place->through();
  clock.advance(1500ms);
  // Admitted later: its first byte is due later than the silent one's.
  std::atomic<bool> laterWasTakenBack{true};
  std::atomic<bool> speakingWasTakenBack{true};
  const auto later = admit(*policy, "10.0.4.1");

  // Whatever one sweep closes is decided before its first closer runs, so
  // the others' state seen from inside it is that sweep's verdict.
  silent.place->closeWith([&, closed = silent.closed] {
    laterWasTakenBack = later.place->takenBack();
    speakingWasTakenBack = speaking.place->takenBack();
    closed->set_value();
  });
  clock.advance(600ms);  // 2.1 s
  ASSERT_TRUE(silent.awaitClosed()) << "no first byte within 2 s of the accept";
  EXPECT_FALSE(laterWasTakenBack);
  EXPECT_FALSE(speakingWasTakenBack);
  clock.advance(1500ms);  // 3.6 s
  ASSERT_TRUE(later.awaitClosed());

  // The request deadline counts from the accept, not from the first byte.
  clock.advance(4500ms);  // 8.1 s
  ASSERT_TRUE(speaking.awaitClosed()) << "not through within 8 s of the accept";
  EXPECT_FALSE(through.wasClosed());
  EXPECT_FALSE(through.place->takenBack());
  EXPECT_EQ(policy->held(), 0U);
}

TEST(AdmissionPolicy, ACloserGivenAfterThePlaceWasTakenBackRunsAtOnce) {
  platform::ScopedTestClock clock;
  const auto policy = ZYLAdmissionPolicy::create("test", {1, 1, 2s, 8s});
  const auto first = policy->admit("10.0.0.1");
  const auto second = policy->admit("10.0.0.2");
  ASSERT_TRUE(first->takenBack());
  bool ran = false;
  first->closeWith([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(second->takenBack());
}

TEST(AdmissionPolicy, AwaitFirstByteHandsOverASocketThatSpokeAndClosesOneThatStayedSilent) {
  platform::ScopedTestClock clock;
  const auto policy = ZYLAdmissionPolicy::create("test", kLimits);
  int speaking[2];
  int silent[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, speaking), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, silent), 0);
  const platform::UniqueFd speakingPeer(speaking[1]);
  const platform::UniqueFd silentPeer(silent[1]);

  std::promise<int> handed;
  const auto spoke = policy->admit("10.0.0.1");
  awaitFirstByte(spoke, platform::UniqueFd(speaking[0]), [&](platform::UniqueFd socket) {
    char byte = 0;
    handed.set_value(::read(socket.get(), &byte, 1) == 1 ? byte : -1);
  });
  std::atomic<bool> silentHanded{false};
  const auto stayedSilent = policy->admit("10.0.0.2");
  awaitFirstByte(stayedSilent, platform::UniqueFd(silent[0]), [&](platform::UniqueFd) { silentHanded = true; });

  ASSERT_EQ(::write(speakingPeer.get(), "x", 1), 1);
  auto byte = handed.get_future();
  ASSERT_EQ(byte.wait_for(kEventWait), std::future_status::ready);
  EXPECT_EQ(byte.get(), 'x');

  clock.advance(2s);
  // The silent socket is closed under its peer: the peer reads its end.
  char ignored = 0;
  timeval wait{10, 0};
  ::setsockopt(silentPeer.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  EXPECT_EQ(::read(silentPeer.get(), &ignored, 1), 0);
  EXPECT_TRUE(stayedSilent->takenBack());
  EXPECT_FALSE(silentHanded);
  EXPECT_FALSE(spoke->takenBack());
}

}  // namespace
}  // namespace zyl::core
