#include "stream-core/security/admission_policy.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.hpp"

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

TEST(AdmissionPolicy, ANewcomerTakesThePlaceOfTheOldestFromItsAddressThenFromTheAddressHoldingMost) {
  platform::ScopedTestClock clock;
  const auto policy = ZYLAdmissionPolicy::create("test", kLimits);
  const auto a1 = admit(*policy, "10.0.0.1");
  const auto a2 = admit(*policy, "10.0.0.1");
  const auto b1 = admit(*policy, "10.0.0.2");
  // A third from the full address pushes out its own oldest, no one else.
  const auto a3 = admit(*policy, "10.0.0.1");
  EXPECT_TRUE(a1.wasClosed());
  EXPECT_TRUE(a1.place->takenBack());
  EXPECT_FALSE(a2.wasClosed() || b1.wasClosed() || a3.wasClosed());
  EXPECT_EQ(policy->heldFrom("10.0.0.1"), 2U);

  // With every place held, a new address pushes out the oldest of the
  // address that holds the most.
  const auto c1 = admit(*policy, "10.0.0.3");
  EXPECT_EQ(policy->held(), 4U);
  const auto d1 = admit(*policy, "10.0.0.4");
  EXPECT_TRUE(a2.wasClosed());
  EXPECT_FALSE(b1.wasClosed() || a3.wasClosed() || c1.wasClosed() || d1.wasClosed());
  EXPECT_EQ(policy->held(), 4U);
}

// A flood from a few addresses that keeps every place taken and keeps
// reconnecting: the one peer from another address keeps its place however
// long its handshake takes.
TEST(AdmissionPolicy, AFloodFromFewAddressesNeverPushesOutALonePeerFromAnother) {
  platform::ScopedTestClock clock;
  const auto policy = ZYLAdmissionPolicy::create("test", kLimits);
  std::vector<Held> flood;
  const auto attack = [&](int rounds) {
    for (int round = 0; round < rounds; ++round)
      for (const char* address : {"10.0.0.1", "10.0.0.2"}) flood.push_back(admit(*policy, address));
  };
  attack(2);
  EXPECT_EQ(policy->held(), 4U);
  const auto lone = admit(*policy, "10.0.0.9");
  attack(20);
  EXPECT_FALSE(lone.wasClosed());
  EXPECT_EQ(policy->heldFrom("10.0.0.9"), 1U);
  EXPECT_EQ(policy->held(), 4U);
}

TEST(AdmissionPolicy, APlaceIsFreeTheMomentItsConnectionGoesThroughOrCloses) {
  platform::ScopedTestClock clock;
  const auto policy = ZYLAdmissionPolicy::create("test", kLimits);
  auto first = admit(*policy, "10.0.0.1");
  const auto second = admit(*policy, "10.0.0.1");
  first.place->through();
  EXPECT_EQ(policy->heldFrom("10.0.0.1"), 1U);
  const auto third = admit(*policy, "10.0.0.1");
  EXPECT_FALSE(first.wasClosed() || second.wasClosed() || third.wasClosed());

  // A connection closed by its server leaves no place behind.
  auto closedByServer = admit(*policy, "10.0.0.2");
  closedByServer.place.reset();
  EXPECT_EQ(policy->heldFrom("10.0.0.2"), 0U);
  const auto fourth = admit(*policy, "10.0.0.1");
  EXPECT_TRUE(second.wasClosed()) << "the address is full again: its oldest still waiting gives way";
  EXPECT_FALSE(third.wasClosed() || fourth.wasClosed());
}

TEST(AdmissionPolicy, AReservedAddressKeepsPlacesNobodyElseCanTake) {
  platform::ScopedTestClock clock;
  const auto policy = ZYLAdmissionPolicy::create(
      "test", kLimits, [](const std::string& address) { return address == "10.0.9.9"; });
  std::vector<Held> strangers;
  for (int i = 1; i <= 4; ++i) strangers.push_back(admit(*policy, "10.0.0." + std::to_string(i)));
  const auto expected = admit(*policy, "10.0.9.9");
  for (const auto& stranger : strangers) EXPECT_FALSE(stranger.wasClosed());
  // More strangers push each other out, never the expected peer.
  for (int i = 5; i <= 12; ++i) strangers.push_back(admit(*policy, "10.0.0." + std::to_string(i)));
  EXPECT_FALSE(expected.wasClosed());
  EXPECT_EQ(policy->held(), 5U);
  // Its own cap still holds.
  const auto again = admit(*policy, "10.0.9.9");
  const auto third = admit(*policy, "10.0.9.9");
  EXPECT_TRUE(expected.wasClosed());
  EXPECT_FALSE(again.wasClosed() || third.wasClosed());
}

TEST(AdmissionPolicy, DeadlinesRunFromTheAcceptTheFirstByteFirstThenTheWholeRequest) {
  platform::ScopedTestClock clock;
  const auto policy = ZYLAdmissionPolicy::create("test", kLimits);
  const auto silent = admit(*policy, "10.0.0.1");
  const auto speaking = admit(*policy, "10.0.0.2");
  const auto through = admit(*policy, "10.0.0.3");
  speaking.place->received();
  through.place->received();
  through.place->through();
  clock.advance(1500ms);
  // Admitted later: its first byte is due later than the silent one's.
  std::atomic<bool> laterWasTakenBack{true};
  std::atomic<bool> speakingWasTakenBack{true};
  const auto later = admit(*policy, "10.0.0.4");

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
