#include "smart-bridge/broker/native_broker.hpp"

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "smart-bridge/broker/tests/attempt_fixture.hpp"
#include "smart-bridge/broker/tests/broker_flow.hpp"

namespace zyl::internet::pilot {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using test::BrokerFlow;
using test::kWholeSecond;
using test::word;

using Strings = std::vector<std::string>;

// The id becomes part of the request path, so text that is not a lower-case UUID is refused before
// a path is built; "../devices/me" would otherwise lead to another endpoint.
TEST(NativeBrokerPath, NeedsALowerCaseUuid) {
  EXPECT_EQ(MacBroker::path("3f0c9a52-7d41-4e8b-9c36-5a1e2b7d8f90", "end"),
            "/v1/access-requests/3f0c9a52-7d41-4e8b-9c36-5a1e2b7d8f90/end");
  EXPECT_EQ(word([] { MacBroker::path("3F0C9A52-7D41-4E8B-9C36-5A1E2B7D8F90", "end"); }), "");
  EXPECT_EQ(word([] { MacBroker::path("../devices/me", "end"); }), "");
}

TEST(NativeBrokerStart, HostStartsOnlyWithinTheExpiryWindow) {
  struct Case {
    const char* name;
    platform::WallTime wall;  // the expiry must fall on a whole second
    // Counts from the poll, not from the put: request() adds the second by which poll() moves the
    // clock first. For 2.5 s, put at half past a second, the expiry is 0.5 + 1 + 2.5 = 4 s, a
    // whole second.
    platform::Nanoseconds ahead;
    std::function<void(test::backend::GrantDocuments&)> bend;
    bool started;
    std::size_t token_requests;
    // The window is open at 2.5 s and 122 s, and shut at 2 s and 123 s. The deadline lies 2 s
    // before the earliest expiry: 2.5 - 2 = 0.5 s, and with ICE credentials for 50 s it is 50 - 2
    // = 48 s, not 120 s.
    platform::Nanoseconds deadline;  // from now; the grant's own expiries may come first
  } const cases[] = {
      {"2 s ahead", kWholeSecond, 2s, {}, false, 0, 0s},
      {"2.5 s ahead", kWholeSecond + 500ms, 2500ms, {}, true, 1, 500ms},
      {"1 s ahead", kWholeSecond, 1s, {}, false, 0, 0s},
      {"122 s ahead, ICE credentials for 50 s", kWholeSecond, 122s, {}, true, 1, 48s},
      {"123 s ahead", kWholeSecond, 123s, {}, false, 0, 0s},
      {"refused grant", kWholeSecond, 60s, [](auto& d) { d.room_id = "short"; }, false, 1, 0s},
  };
  for (const Case& c : cases) {
    BrokerFlow flow(Role::host, c.wall);
    flow.publish();
    if (c.bend) flow.stand_in().bend_grant(c.bend);
    const std::string id = flow.put(c.ahead);
    flow.poll();
    const auto attempt = flow.broker->find(id);
    EXPECT_EQ(attempt != nullptr, c.started) << c.name;
    EXPECT_EQ(flow.token_requests(id), c.token_requests) << c.name;
    if (attempt) {
      // The grant is asked for, and usable, until 2 s before the expiry.
      EXPECT_EQ(attempt->permit_deadline - platform::monotonicNow(), c.deadline) << c.name;
      EXPECT_EQ(flow.drain(), Strings{BrokerFlow::tag(id, "started")}) << c.name;
    }
    // A request whose start failed is not tried again.
    flow.poll();
    // The request first seen 123 s ahead is by now 121 s ahead, inside the window, and still no
    // token is asked for: the first look decides.
    flow.poll();
    EXPECT_EQ(flow.token_requests(id), c.token_requests) << c.name;
  }
}

TEST(NativeBrokerStart, SamePendingRequestStartsOnceAndNeverAfterRetirement) {
  BrokerFlow flow(Role::host);
  flow.publish();
  const std::string id = flow.put(60s);
  for (int i = 0; i < 3; ++i) flow.poll();
  EXPECT_EQ(flow.token_requests(id), 1u);
  ASSERT_NE(flow.broker->find(id), nullptr);

  // The close takes effect here, but the end call and the removal are left to the worker. The
  // barrier is enough for that pass; the clock need not move.
  flow.broker->find(id)->close("LOCAL_CANCELLED");
  flow.barrier();
  EXPECT_EQ(flow.broker->find(id), nullptr);
  EXPECT_EQ(flow.stand_in().count("/v1/access-requests/" + id + "/end"), 1u);
  // The id must stay known after the attempt is gone, or a request that is still listed would
  // start again after a cancel.
  for (int i = 0; i < 3; ++i) flow.poll();
  EXPECT_EQ(flow.token_requests(id), 1u);
  EXPECT_EQ(flow.broker->find(id), nullptr);
  EXPECT_EQ(flow.drain(), (Strings{BrokerFlow::tag(id, "started"), BrokerFlow::tag(id, "closed:LOCAL_CANCELLED")}));
}

TEST(NativeBrokerStart, NinthAttemptIsRefused) {
  BrokerFlow flow(Role::host);
  flow.publish();
  std::vector<std::string> ids;
  for (int i = 0; i < 9; ++i) ids.push_back(flow.put(60s));
  flow.poll();
  std::size_t asked = 0;
  for (const std::string& id : ids) asked += flow.token_requests(id);
  std::size_t started = 0;
  std::size_t closed = 0;
  for (const std::string& event : flow.drain()) {
    started += event.ends_with(":started") ? 1 : 0;
    closed += event.ends_with(":closed:BACKEND_UNAVAILABLE") ? 1 : 0;
  }
  // Nine token requests for eight starts: the cap on attempts takes effect after the backend was
  // asked. The ninth has neither a started nor a closed event of its own, so both counts below are
  // 8.
  EXPECT_EQ(asked, 9u);
  EXPECT_EQ(started, 8u);
  EXPECT_EQ(closed, 8u) << "the refusal fails the poll, which closes the attempts in setup";
}

// The player's own attempt of request `id`, as its connect task makes it.
std::shared_ptr<MacBrokerRuntime> start_own(BrokerFlow& flow, const std::string& id) {
  const Snapshot snapshot = flow.client->snapshot();
  Device host;
  for (const Device& device : snapshot.devices)
    if (device.id == flow.peer_id) host = device;
  std::promise<std::shared_ptr<MacBrokerRuntime>> made;
  // start() runs as a task on the broker's worker. The promise carries the attempt or the
  // exception back, and the get() below blocks until then, which keeps the locals captured by
  // reference alive.
  flow.broker->enqueue([&](std::stop_token stop) {
    try {
      made.set_value(flow.broker->start(snapshot, host, id,
                                        test::backend::BackendStandIn::time_text(flow.find_request(id).expires_at),
                                        stop, "libwebrtc", platform::monotonicNow(), "", 0, false));
    } catch (...) {
      made.set_exception(std::current_exception());
    }
  });
  return made.get_future().get();
}

TEST(NativeBrokerStart, PlayerNeverStartsFromAPollButTakesBindingOffers) {
  BrokerFlow flow(Role::player);
  flow.publish();
  // Two requests alike in all but their id: one is started by the test, the other stays untouched
  // to show that polls start neither.
  const std::string waiting = flow.put(60s);
  const std::string own = flow.put(60s);
  flow.poll();
  EXPECT_EQ(flow.token_requests(waiting), 0u);
  EXPECT_EQ(flow.token_requests(own), 0u);

  ASSERT_NE(start_own(flow, own), nullptr);
  EXPECT_EQ(flow.drain(), Strings{BrokerFlow::tag(own, "started")});

  // The binding arrives through the backend's list: the descriptor is added to the request, and
  // the next poll hands it to the attempt that is already running.
  flow.find_request(own).session_binding = flow.documents(own).descriptor();
  flow.stand_in().put_access_request(flow.find_request(own));
  flow.poll();
  EXPECT_EQ(flow.drain(), Strings{BrokerFlow::tag(own, "binding_offer")});
  EXPECT_EQ(flow.token_requests(waiting), 0u);
}

TEST(NativeBrokerStart, AHostTakesOnlyRequestsAddressedToIt) {
  BrokerFlow flow(Role::host);
  flow.publish();
  // The backend lists a request of the same player to another host.
  auto elsewhere = flow.request(60s);
  // Differs from a request to this host in its target, while the requester is the same peer. A
  // broker that looked at the requester alone would start it.
  elsewhere.target_id = test::backend::random_uuid();
  flow.stand_in().put_access_request(elsewhere);
  const std::string own = flow.put(60s);
  flow.poll();
  flow.poll();
  EXPECT_EQ(flow.broker->find(elsewhere.id), nullptr);
  EXPECT_EQ(flow.token_requests(elsewhere.id), 0u) << "no signaling token is asked for another host's request";
  EXPECT_NE(flow.broker->find(own), nullptr);
  EXPECT_EQ(flow.drain(), Strings{BrokerFlow::tag(own, "started")});
}

TEST(NativeBrokerStart, APlayerTakesNoBindingForARequestOfAnotherDevice) {
  BrokerFlow flow(Role::player);
  flow.publish();
  const std::string own = flow.put(60s);
  ASSERT_NE(start_own(flow, own), nullptr);
  EXPECT_EQ(flow.drain(), Strings{BrokerFlow::tag(own, "started")});

  // The same request id, now listed as another device's, with a binding.
  flow.find_request(own).requester_id = test::backend::random_uuid();
  flow.find_request(own).session_binding = flow.documents(own).descriptor();
  flow.stand_in().put_access_request(flow.find_request(own));
  flow.poll();
  flow.barrier();
  EXPECT_EQ(flow.drain(), Strings{BrokerFlow::tag(own, "closed:ACCESS_ENDED")})
      << "not listed as this player's, the request has ended for it";
}

TEST(NativeBrokerCapabilities, PublishedOnceAndAgainAfterARefusal) {
  BrokerFlow flow(Role::host);
  const std::string path = "/v1/devices/me/internet-capabilities";
  // The answer planted for the first PUT names the peer's device id and a host_session_grant of
  // false. The broker does not count that as accepted, so the second poll sends the capabilities
  // again; after those two calls, further polls send none.
  flow.stand_in().fail_next({"PUT", path, 0, "", 0, 0ns, Json{{"device_id", flow.peer_id}, {"host_session_grant", false}}});
  flow.poll();
  flow.poll();
  EXPECT_TRUE(flow.broker->supported());
  EXPECT_EQ(flow.stand_in().count(path), 2u);
  for (int i = 0; i < 3; ++i) flow.poll();
  EXPECT_EQ(flow.stand_in().count(path), 2u);

  const auto sent = flow.stand_in().requests();
  // Searched from the end, to look at the latest PUT, the one that was accepted.
  const auto put = std::find_if(sent.rbegin(), sent.rend(), [&](const auto& r) { return r.path == path; });
  EXPECT_EQ(put->body, (Json{{"host_initiated_requests", true},
                             {"native_id", flow.device.app.native_id},
                             {"native_role", "host"},
                             {"transport_engines", Json::array({"libwebrtc"})},
                             {"transport_version", 12}}));
}

TEST(NativeBrokerCapabilities, NoWebRtcCodecMeansNoBrokerRequestAtAll) {
  // 0x0F0 shares no bit with the fixture's default mask 0x10A. publish() is left out because it
  // asserts supported(), which stays false here.
  BrokerFlow flow(Role::host, kWholeSecond, 0x0F0);
  const std::string id = flow.put(60s);
  for (int i = 0; i < 3; ++i) flow.poll();
  EXPECT_FALSE(flow.broker->supported());
  EXPECT_EQ(flow.stand_in().count("/v1/devices/me/internet-capabilities"), 0u);
  EXPECT_EQ(flow.token_requests(id), 0u);
  EXPECT_EQ(flow.drain(), Strings{});
}

// A host attempt of a pending request, then a change; what the next poll closes.
TEST(NativeBrokerLifecycle, PollsCloseAttemptsByWhatTheBackendLists) {
  struct Case {
    const char* name;
    // Runs its own poll, because some cases need steps before it and the stale case goes through
    // stale_pass() instead.
    std::function<void(BrokerFlow&, const std::string&)> change;
    const char* closed;  // "" when the attempt stays open
  } const cases[] = {
      {"approved, peer no longer ready",
       [](BrokerFlow& f, const std::string& id) {
         f.set_state(id, "approved");
         // The request stays approved; it is the peer's device entry that ends the attempt.
         f.peer_entry.internet_allowed = false;
         f.stand_in().add_device(f.peer_entry);
         f.poll();
       },
       "ACCESS_ENDED"},
      {"pending turned approved", [](BrokerFlow& f, const std::string& id) { f.set_state(id, "approved"); f.poll(); },
       ""},
      {"vanished", [](BrokerFlow& f, const std::string& id) { f.stand_in().remove_access_request(id); f.poll(); },
       "ACCESS_ENDED"},
      {"denied", [](BrokerFlow& f, const std::string& id) { f.set_state(id, "denied"); f.poll(); }, "HOST_DECLINED"},
      {"expired state", [](BrokerFlow& f, const std::string& id) { f.set_state(id, "expired"); f.poll(); },
       "ACCESS_ENDED"},
      {"account lost its authentication",
       [](BrokerFlow& f, const std::string&) {
         // The run the new attempt asked for is over first, so the refusal
         // meets the test's own observation and nothing mends it after.
         f.observe();
         // The token refused, and the sign-in that follows too: a revoked device.
         f.stand_in().fail_next({"GET", "/v1/observe", 401, "UNAUTHORIZED"});
         f.stand_in().fail_next({"POST", "/v1/auth/challenges", 401, "UNAUTHORIZED"});
         f.poll();
       },
       "AUTH_CHANGED"},
      {"observation 3.5 s old",
       [](BrokerFlow& f, const std::string& id) { f.stale_pass(id); },
       "BACKEND_UNAVAILABLE"},
      {"host no longer enabled",
       [](BrokerFlow& f, const std::string&) {
         // Here the host's own entry changes, not the peer's, and the reason is AUTH_CHANGED where
         // the loss of the peer gives ACCESS_ENDED.
         auto me = *f.stand_in().device(f.device.device_id);
         me.internet_enabled = false;
         f.stand_in().add_device(me);
         f.poll();
       },
       "AUTH_CHANGED"},
  };
  for (const Case& c : cases) {
    BrokerFlow flow(Role::host);
    flow.publish();
    const std::string id = flow.put(60s);
    flow.poll();
    // Takes the started event away, so the drain after the change holds the closed event alone, or
    // nothing in the case that stays open.
    ASSERT_EQ(flow.drain(), Strings{BrokerFlow::tag(id, "started")}) << c.name;
    c.change(flow, id);
    const Strings expected =
        *c.closed == '\0' ? Strings{} : Strings{BrokerFlow::tag(id, (std::string("closed:") + c.closed).c_str())};
    EXPECT_EQ(flow.drain(), expected) << c.name;
    EXPECT_EQ(flow.broker->find(id) != nullptr, *c.closed == '\0') << c.name;
  }
}

TEST(NativeBrokerLifecycle, ContinuousAttemptOutlivesFailuresButNotInvalidation) {
  BrokerFlow flow(Role::host);
  flow.publish();
  const std::string id = flow.put(60s);
  // A second attempt, left in setup, serves as the control: stale_pass() waits for its close,
  // which proves that the pass saw the old observation while the continuous attempt stayed open.
  const std::string setup = flow.put(60s);
  flow.poll();
  const auto attempt = flow.broker->find(id);
  ASSERT_NE(attempt, nullptr);
  attempt->continuous = true;
  flow.drain();

  flow.stale_pass(setup);
  EXPECT_EQ(flow.drain(), Strings{BrokerFlow::tag(setup, "closed:BACKEND_UNAVAILABLE")});

  // A missing request closes an attempt in setup, as the "vanished" case shows, but not a
  // continuous one. set_state() then puts the request back into the list as approved.
  flow.stand_in().remove_access_request(id);
  flow.poll();
  flow.set_state(id, "approved");
  flow.poll();
  EXPECT_EQ(flow.drain(), Strings{});
  EXPECT_TRUE(attempt->live());

  // Being listed as invalidated closes even a continuous attempt.
  flow.set_state(id, "invalidated");
  flow.poll();
  EXPECT_EQ(flow.drain(), Strings{BrokerFlow::tag(id, "closed:AUTH_CHANGED")});
}

// An end that waits behind a stuck account call holds the worker no longer
// than its 8 s, and never reaches the backend late.
TEST(NativeBrokerLifecycle, AnEndStuckBehindTheAccountIsWithdrawnAtItsDeadline) {
  BrokerFlow flow(Role::host);
  flow.publish();
  const std::string id = flow.put(60s);
  flow.poll();
  const auto attempt = flow.broker->find(id);
  ASSERT_NE(attempt, nullptr);
  // Comes after the attempt has started: from here on the broker's backend calls wait behind the
  // held observation, and a start could not get its token.
  flow.hold_account();

  attempt->close("LOCAL_CANCELLED");
  // Tasks run one per pass, at its start: the second runs once the pass that
  // ends the attempt has returned.
  std::promise<void> passed;
  flow.broker->enqueue([](std::stop_token) {});
  flow.broker->enqueue([&](std::stop_token) { passed.set_value(); });
  auto pass = passed.get_future();
  // The end's deadline is taken on the worker, so the clock moves in steps.
  for (int step = 0; step < 20 && pass.wait_for(50ms) != std::future_status::ready; ++step) flow.clock.advance(1s);
  // Tells a pass that returned from a loop that ran out of steps. The 20 steps of 1 s reach well
  // beyond the 8 s deadline.
  EXPECT_EQ(pass.wait_for(0s), std::future_status::ready);

  // Lets the account's queue move again and polls once, so that an end still waiting there would
  // now reach the backend and be counted.
  flow.stand_in().hold_observation(false);
  flow.poll();
  EXPECT_EQ(flow.stand_in().count(MacBroker::path(id, "end")), 0U);
}

TEST(NativeBrokerEvents, DrainsOnceAndKeepsEventsOfCollectedAttempts) {
  BrokerFlow flow(Role::host);
  EXPECT_TRUE(flow.broker->events().empty());
  EXPECT_TRUE(flow.broker->events().empty());
  flow.publish();
  const std::string first = flow.put(60s);
  const std::string second = flow.put(60s);
  flow.poll();
  const auto attempt = flow.broker->find(first);
  ASSERT_NE(attempt, nullptr);
  attempt->close("LOCAL_CANCELLED");
  attempt->close("ACCESS_ENDED");
  flow.barrier();  // collected meanwhile, its events handed to the broker
  ASSERT_EQ(flow.broker->find(first), nullptr);

  const auto events = flow.broker->events();
  std::string seen;
  for (const auto& entry : events) seen += entry.event.dump() + " ";
  // Two started events, then one closed event for the first attempt: its second close added none.
  // The entry still carries the attempt and its peer, although find() no longer knows them.
  ASSERT_EQ(events.size(), 3u) << seen;
  EXPECT_EQ(events[2].event, (Json{{"event", "closed"}, {"reason", "LOCAL_CANCELLED"}}));
  EXPECT_EQ(events[2].attempt, attempt);
  EXPECT_EQ(events[2].peer.id, flow.peer_id);
  EXPECT_TRUE(flow.broker->events().empty());

  // The first attempt is already collected and the second closes once, so two calls give one
  // event.
  flow.broker->close_all();
  flow.broker->close_all();
  EXPECT_EQ(flow.drain(), Strings{BrokerFlow::tag(second, "closed:LOCAL_CANCELLED")});
}

TEST(NativeBrokerEvents, AFloodNobodyDrainsKeepsOnlyTheNewest) {
  BrokerFlow flow(Role::host);
  // Checks of an attempt that is not the broker's answer at once, each with an event.
  const auto stranger = test::AttemptDocuments(platform::wallNow()).runtime(Role::host);
  constexpr int kFlood = 10'000;
  // The inner loop advances the count, and the barrier empties the queue before the next batch,
  // since a ninth waiting task would be refused. 10,000 checks make 1,666 batches of six and one
  // of four.
  for (int sent = 0; sent < kFlood;) {
    // Six checks and the barrier's two tasks fill the queue of eight.
    for (int batch = 0; batch < 6 && sent < kFlood; ++batch, ++sent)
      flow.broker->check_pair(stranger, std::to_string(sent));
    flow.barrier();
  }
  const auto events = flow.broker->events();
  // Numbers 9744 to 9999 remain, in the order they were sent; the older ones have given way.
  ASSERT_EQ(events.size(), 256u);
  EXPECT_EQ(events.front().event.at("request_id"), std::to_string(kFlood - 256));
  EXPECT_EQ(events.back().event.at("request_id"), std::to_string(kFlood - 1));
}

TEST(NativeBrokerEvents, PolicyUpdateClosesOnlyOlderGenerations) {
  BrokerFlow flow(Role::host);
  flow.publish();
  const std::string id = flow.put(60s);
  flow.poll();
  flow.drain();
  const auto documents = flow.documents(id);
  const Json same{{"id", documents.pairing_id}, {"target_id", flow.device.device_id}, {"generation", documents.generation}};
  // One generation above that of the attempt, for the same pairing and target. The next document
  // is just as new but addressed to the peer.
  Json newer = same;
  newer["generation"] = documents.generation + 1;
  Json other = newer;
  other["target_id"] = flow.peer_id;

  // Four updates that must close nothing: an equal generation, another target, missing fields and
  // a value that is no object. The incomplete ones are passed over without a throw.
  flow.broker->policy_updated(same);
  flow.broker->policy_updated(other);
  flow.broker->policy_updated(Json{{"id", documents.pairing_id}});
  flow.broker->policy_updated(Json::array());
  EXPECT_EQ(flow.drain(), Strings{});
  flow.broker->policy_updated(newer);
  // No poll or barrier lies between the update and this drain, so the close has to happen inside
  // policy_updated().
  EXPECT_EQ(flow.drain(), Strings{BrokerFlow::tag(id, "closed:AUTH_CHANGED")});
}

TEST(NativeBrokerQueue, RefusesANinthWaitingTask) {
  BrokerFlow flow(Role::host);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> running;
  flow.broker->enqueue([&, released](std::stop_token) {
    running.set_value();
    released.wait();
  });
  // The blocking task must have left the queue before the loop starts. Still waiting, it would
  // take one of the eight places, and the push with i = 7 would be refused.
  running.get_future().wait();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(word([&] { flow.broker->enqueue([](std::stop_token) {}); }), "ok") << i;
  EXPECT_EQ(word([&] { flow.broker->enqueue([](std::stop_token) {}); }), "");
  release.set_value();
}

TEST(NativeBrokerTeardown, DestroyedOnItsOwnWorkerClosesTheAttempts) {
  BrokerFlow flow(Role::host);
  flow.publish();
  const std::string id = flow.put(60s);
  flow.poll();
  const auto attempt = flow.broker->find(id);
  ASSERT_NE(attempt, nullptr);

  std::promise<void> done;
  // The broker's address is read before the capture moves flow.broker away; C++17 fixes that
  // order. The task now holds the reference the test had, so reset() runs the destructor on the
  // worker's own thread, which cannot join itself.
  flow.broker->enqueue([last = std::move(flow.broker), &done](std::stop_token) mutable {
    last.reset();
    done.set_value();
  });
  ASSERT_EQ(done.get_future().wait_for(20s), std::future_status::ready);
  // The worker ends on its own and lets the account go.
  ASSERT_TRUE(BrokerFlow::eventually([&] { return flow.client.use_count() == 1; }));
  EXPECT_TRUE(attempt->closed);
  // With the broker gone there is nothing to drain, so the event is read from the attempt, which
  // the test's own pointer keeps alive.
  EXPECT_EQ(attempt->take_events().back(), (Json{{"event", "closed"}, {"reason", "LOCAL_CANCELLED"}}));
}

TEST(NativeBrokerConcurrency, DrainsClosesAndUpdatesFromManyThreadsWhileItPolls) {
  BrokerFlow flow(Role::host);
  flow.publish();
  for (int i = 0; i < 4; ++i) flow.put(60s);
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> closed{0};
  std::atomic<std::size_t> started{0};
  std::vector<std::thread> threads;
  // documents() uses its argument as the access request id and nothing else, so the UUID given
  // here is arbitrary; the update needs the pairing id.
  const Json pairing{{"id", flow.documents("3f0c9a52-7d41-4e8b-9c36-5a1e2b7d8f90").pairing_id},
                     {"target_id", flow.device.device_id},
                     {"generation", 99}};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      while (!stop) {
        // An event goes to whichever thread drains it first, so the threads add to shared atomic
        // counters and the test compares the totals.
        for (const auto& entry : flow.broker->events()) {
          closed += entry.event.at("event") == "closed" ? 1 : 0;
          started += entry.event.at("event") == "started" ? 1 : 0;
        }
        if (t == 1) flow.broker->close_all();
        if (t == 2) flow.broker->policy_updated(pairing);
      }
    });
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) flow.put(60s);
    flow.poll();
  }
  stop = true;
  // After the join the main thread is the last one draining. close_all() then closes what is still
  // live, and the barrier lets the worker finish its pass before the final drain counts the rest.
  for (auto& thread : threads) thread.join();
  flow.broker->close_all();
  flow.barrier();
  for (const auto& entry : flow.broker->events()) {
    closed += entry.event.at("event") == "closed" ? 1 : 0;
    started += entry.event.at("event") == "started" ? 1 : 0;
  }
  // Every attempt the polls started was closed exactly once, and no event was lost.
  std::size_t asked = 0;
  // The backend's token requests give an independent count of the starts. Equal totals mean that
  // each of them led to one started and one closed event.
  for (const auto& request : flow.requests) asked += flow.token_requests(request.id);
  EXPECT_GT(asked, 0u);
  EXPECT_EQ(started.load(), asked);
  EXPECT_EQ(closed.load(), asked);
}

}  // namespace
}  // namespace zyl::internet::pilot
