/*
 * Exercises a MacBrokerRuntime, the state of one connection attempt, without a broker around it.
 * The fixture takes a player's route and grant from one set of GrantDocuments and creates the
 * runtime with a deadline on the monotonic clock. The tests then set its flags directly, publish
 * events, offer bindings and close it, and read the result back through live(), permitted() and
 * take_events(). The event list is bounded and the binding offer is held apart from it. The last
 * two tests use a runtime from several threads at once.
 */
#include "smart-bridge/broker/mac_broker_runtime.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "tests/support/backend/grant_documents.hpp"

namespace zyl::internet::pilot {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using zyl::test::backend::GrantDocuments;

// One bit that brings the libwebrtc engine, as the table of the engines test shows, so create()
// accepts it.
constexpr MacBrokerRuntime::Options kH264{0x2};

// Binding descriptors are checked against the system clock, so the
// documents are written at the real now.
class MacBrokerRuntimeTest : public testing::Test {
 protected:
  Route route(platform::Nanoseconds deadline) const {
    // Read from the player's side: its own grant and account, with the host as the listed device.
    return Route::parse(documents.grant(Role::player), Role::player, documents.account(Role::player),
                        documents.listed(Role::host), documents.access_request_id, deadline);
  }
  std::shared_ptr<MacBrokerRuntime> runtime(platform::Nanoseconds deadline) const {
    return MacBrokerRuntime::create(route(deadline), documents.grant(Role::player), kH264);
  }
  // A descriptor of the same session that differs from the first by its source generation.
  Json descriptor(int number) const {
    Json binding = documents.binding();
    // 32 hex digits and the terminating null fill the 33 bytes exactly; number 1 becomes 31 zeros
    // and a 1.
    char generation[33];
    std::snprintf(generation, sizeof generation, "%032x", number);
    binding["source_generation"] = generation;
    return GrantDocuments::descriptor(binding);
  }

  GrantDocuments documents{platform::wallNow()};
};

TEST_F(MacBrokerRuntimeTest, EnginesNeedAWebRtcCodecBitWhateverTheRole) {
  for (const Role role : {Role::host, Role::player}) {
    // 0x2, 0x8 and 0x100 each bring the engine on their own. 0xEF5 sets the other nine of the
    // twelve low bits and still gives none.
    for (const auto& [mask, engines] : {std::pair<std::uint16_t, std::vector<std::string>>{0x0, {}},
                                        {0x1, {}},
                                        {0x2, {"libwebrtc"}},
                                        {0x8, {"libwebrtc"}},
                                        {0x100, {"libwebrtc"}},
                                        {0xEF5, {}}})
      EXPECT_EQ(MacBrokerRuntime::engines(role, {mask}), engines) << mask;
  }
}

TEST_F(MacBrokerRuntimeTest, CreateNeedsAWebRtcCodecAndEngine) {
  const auto attempt = runtime(platform::monotonicNow() + 1h);
  EXPECT_EQ(attempt->codec_mask, 0x2);
  // create() keeps the route's deadline as the permit deadline and the grant as the offer, and
  // publishes no event by itself.
  EXPECT_EQ(attempt->permit_deadline, attempt->snapshot().deadline);
  EXPECT_EQ(attempt->offer(), documents.grant(Role::player));
  EXPECT_TRUE(attempt->identity().is_null() && attempt->binding_offer().is_null());
  EXPECT_TRUE(attempt->take_events().empty());

  EXPECT_THROW(MacBrokerRuntime::create(route(platform::monotonicNow() + 1h), Json::object(), {0x1}), Error);
  Route other = route(platform::monotonicNow() + 1h);
  other.transport_engine = "webrtc";
  EXPECT_THROW(MacBrokerRuntime::create(other, Json::object(), kH264), Error);
}

TEST_F(MacBrokerRuntimeTest, LiveAndPermittedFollowFlagsAndDeadlines) {
  struct Case {
    const char* name;
    // live needs an attempt that is not closed and is either continuous or before its deadline.
    // permitted needs live, approved and active, and no fence. A continuous attempt that is fenced
    // after its deadline is therefore live but not permitted.
    bool approved, active, continuous, fenced, closed;
    bool pastDeadline;
    bool live, permitted;
  };
  const Case cases[] = {
      {"fresh", false, false, false, false, false, false, true, false},
      {"approved only", true, false, false, false, false, false, true, false},
      {"active only", false, true, false, false, false, false, true, false},
      {"approved and active", true, true, false, false, false, false, true, true},
      {"approved and active, expired", true, true, false, false, false, true, false, false},
      {"continuous, expired", true, true, true, false, false, true, true, true},
      {"continuous but not approved, expired", false, true, true, false, false, true, true, false},
      {"fenced before the deadline", true, true, false, true, false, false, true, false},
      {"fenced while continuous", true, true, true, true, false, true, true, false},
      {"closed", true, true, true, false, true, false, false, false},
  };
  for (const auto& c : cases) {
    // A new clock for each case, so that the 10 s one case moves it by do not age the next.
    platform::ScopedTestClock steady;
    const auto attempt = runtime(steady.now() + 10s);
    attempt->approved = c.approved;
    attempt->active = c.active;
    attempt->continuous = c.continuous;
    attempt->fenced = c.fenced;
    if (c.closed) attempt->close(close_reason::local_cancelled);
    // Moves exactly to the deadline, not beyond it: at that instant the attempt has already
    // expired.
    if (c.pastDeadline) steady.advance(10s);
    EXPECT_EQ(attempt->live(), c.live) << c.name;
    EXPECT_EQ(attempt->permitted(), c.permitted) << c.name;
  }
}

TEST_F(MacBrokerRuntimeTest, ClosesOnceWithTheFirstReason) {
  const auto attempt = runtime(platform::monotonicNow() + 1h);
  attempt->approved = true;
  attempt->active = true;
  attempt->close(close_reason::host_declined);
  // The second close changes nothing: its reason is dropped and no second event follows.
  attempt->close(close_reason::local_cancelled);
  EXPECT_TRUE(attempt->closed);
  EXPECT_FALSE(attempt->approved || attempt->active);
  const auto events = attempt->take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (Json{{"event", "closed"}, {"reason", "HOST_DECLINED"}}));
  EXPECT_FALSE(attempt->live());
}

TEST_F(MacBrokerRuntimeTest, FullListDropsPublishedEventsButKeepsTheBindingOffer) {
  const auto attempt = runtime(platform::monotonicNow() + 1h);
  for (int i = 0; i < 256; ++i) attempt->publish({{"event", "active"}, {"n", i}});
  // 256 events fill the list, so this one is dropped, and so is the closed event that follows. The
  // flag is set all the same: code that must know whether an attempt has ended has to read closed
  // and not wait for the event. The offer has a place of its own, which makes 257 events to take.
  attempt->publish({{"event", "active"}, {"n", 256}});
  attempt->close(close_reason::access_ended);
  attempt->offer_binding(descriptor(1));
  EXPECT_TRUE(attempt->closed);
  const auto events = attempt->take_events();
  ASSERT_EQ(events.size(), 257u);
  EXPECT_EQ(events[255]["n"], 255);
  EXPECT_EQ(events[256], (Json{{"event", "binding_offer"}, {"descriptor", descriptor(1)}}));
}

TEST_F(MacBrokerRuntimeTest, OnlyTheLatestBindingOfferWaits) {
  const auto attempt = runtime(platform::monotonicNow() + 1h);
  attempt->offer_binding(descriptor(0));
  attempt->publish({{"event", "active"}});
  for (int i = 1; i < 1'000; ++i) attempt->offer_binding(descriptor(i));
  // Offers 0 to 998 were each overwritten by the next. The one left is handed out after the
  // published events, although the first offer was made before the active event.
  EXPECT_EQ(attempt->binding_offer(), descriptor(999));
  const auto events = attempt->take_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], Json({{"event", "active"}}));
  EXPECT_EQ(events[1]["descriptor"], descriptor(999));
  // An offer does not activate the attempt's own route.
  EXPECT_TRUE(attempt->snapshot().binding_digest.empty());
}

TEST_F(MacBrokerRuntimeTest, RefusedOfferLeavesTheRuntimeAsItWas) {
  const auto attempt = runtime(platform::monotonicNow() + 1h);
  const Json bound = documents.binding()["rtc"];
  attempt->bind_identity(bound);
  // Binding the same identity again is accepted; a different one throws, as the end of the test
  // shows, and leaves the first in place.
  attempt->bind_identity(bound);
  attempt->offer_binding(descriptor(1));
  // Empties the list so that an event left by a refused offer would show. Taking events does not
  // clear binding_offer(), which the loop still compares with descriptor 1.
  attempt->take_events();

  Json otherIdentity = documents.binding();
  otherIdentity["rtc"]["host_dtls_sha256"] = std::string(64, '7');
  Json wrongDigest = descriptor(2);
  wrongDigest["binding_digest"] = std::string(64, '0');
  // The first descriptor names another rtc identity than the bound one; the second has its digest
  // replaced, so it no longer fits its binding.
  for (const Json& refused : {GrantDocuments::descriptor(otherIdentity), wrongDigest}) {
    EXPECT_THROW(attempt->offer_binding(refused), Error);
    EXPECT_EQ(attempt->binding_offer(), descriptor(1));
    EXPECT_TRUE(attempt->take_events().empty());
  }

  Json other = bound;
  other["player_dtls_sha256"] = std::string(64, '7');
  EXPECT_THROW(attempt->bind_identity(other), Error);
  EXPECT_EQ(attempt->identity(), bound);
}

TEST_F(MacBrokerRuntimeTest, RacingClosesPublishOneClosedEvent) {
  const auto attempt = runtime(platform::monotonicNow() + 1h);
  attempt->approved = true;
  attempt->active = true;
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // 200 events in all: the list never fills, so the closed event always finds room.
      for (int i = 0; i < 50; ++i) {
        attempt->publish({{"event", "active"}, {"n", i}});
        attempt->permitted();
        attempt->live();
      }
      // Two different reasons compete and either may win, so the test counts the closed events and
      // does not ask for the reason.
      attempt->close(t % 2 == 0 ? close_reason::auth_changed : close_reason::access_ended);
    });
  // Destroying the jthreads joins them, so the events are taken after the last close: 4 times 50
  // published and one closed make 201.
  threads.clear();
  const auto events = attempt->take_events();
  EXPECT_EQ(events.size(), 201u);
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const Json& e) { return e["event"] == "closed"; }), 1);
  EXPECT_FALSE(attempt->permitted());
}

// A broker that finds an attempt closed retires it at once: its closed
// event must already be there to take, or it is lost with the attempt.
TEST_F(MacBrokerRuntimeTest, AnAttemptSeenClosedAlreadyHoldsItsClosedEvent) {
  // The moment between storing the event and setting the flag is short, so it is tried 200 times.
  // The event has to be in the list before the flag becomes visible; in the other order
  // take_events() could come back empty.
  for (int round = 0; round < 200; ++round) {
    const auto attempt = runtime(platform::monotonicNow() + 1h);
    // Declared after the attempt, so it is joined before the attempt it refers to goes away, also
    // when an assertion leaves the test early.
    std::jthread closer([&] { attempt->close(close_reason::local_cancelled); });
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!attempt->closed) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the closing thread never set the flag";
      std::this_thread::yield();
    }
    const auto events = attempt->take_events();
    ASSERT_EQ(events.size(), 1u) << "round " << round;
    EXPECT_EQ(events[0], (Json{{"event", "closed"}, {"reason", "LOCAL_CANCELLED"}}));
  }
}

}  // namespace
}  // namespace zyl::internet::pilot
