// The pump's dispatch of broker events into host sessions and routes, over
// the scripted broker side, sessions over the library doubles and a
// recording host role.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stream-player/internet/tests/coordinator_fixture.hpp"

namespace zyl::player::test {
namespace {

using InternetDispatchTest = CoordinatorTest;

Json named(const char* name) { return Json{{"event", name}}; }

TEST_F(InternetDispatchTest, EntriesAreDispatchedOrSkippedByScenario) {
  struct Case {
    const char* name;
    std::function<void(CoordinatorTest&)> before;  // after start(), before the tick
    std::vector<Json> entries;
    std::function<void(CoordinatorTest&)> check;
  };
  const std::vector<Case> cases{
      {"malformed entries are skipped silently",
       nullptr,
       {Json{{"event", named("started")}}, Json{{"access", 7}, {"event", named("started")}},
        Json{{"access", kAccess}, {"event", "started"}}, Json{{"access", kAccess}, {"event", Json{{"event", 3}}}},
        Json{{"access", kAccess}}},
       [](CoordinatorTest& t) {
         EXPECT_TRUE(t.sessions->hostSessions.empty());
         EXPECT_TRUE(ScriptedBrokers::ended(t.brokers->host).empty());
         EXPECT_EQ(*t.sessions->detail.current(), "");
       }},
      {"a second started ends the access",
       nullptr,
       {entry(kAccess, named("started")), entry(kAccess, named("started"))},
       [](CoordinatorTest& t) {
         EXPECT_EQ(t.sessions->hostSessions.size(), 1u);
         EXPECT_EQ(ScriptedBrokers::ended(t.brokers->host), std::vector<std::string>{kAccess});
         EXPECT_EQ(*t.sessions->detail.current(), t.text("smart_internet_failed"));
       }},
      {"started without a peer label ends the access",
       nullptr,
       {entry(kAccess, named("started"), nullptr)},
       [](CoordinatorTest& t) {
         EXPECT_TRUE(t.sessions->hostSessions.empty());
         EXPECT_EQ(ScriptedBrokers::ended(t.brokers->host), std::vector<std::string>{kAccess});
       }},
      {"started while the host does not accept ends the access",
       [](CoordinatorTest& t) { t.hostClient->setCheckedForTest(std::nullopt); },
       {entry(kAccess, named("started"))},
       [](CoordinatorTest& t) {
         EXPECT_TRUE(t.sessions->hostSessions.empty());
         EXPECT_EQ(ScriptedBrokers::ended(t.brokers->host), std::vector<std::string>{kAccess});
         EXPECT_EQ(*t.sessions->detail.current(), t.text("smart_internet_failed"));
       }},
      {"an attempt that cannot be opened fails the entry",
       [](CoordinatorTest& t) { t.attemptFails = true; },
       {entry(kAccess, named("started"))},
       [](CoordinatorTest& t) {
         EXPECT_TRUE(t.sessions->hostSessions.empty());
         EXPECT_EQ(ScriptedBrokers::ended(t.brokers->host), std::vector<std::string>{kAccess});
       }},
      {"active without a route fails with the host identity",
       nullptr,
       {entry(kAccess, Json{{"event", "active"}, {"transcript", Json::object()}})},
       [](CoordinatorTest& t) {
         EXPECT_EQ(ScriptedBrokers::ended(t.brokers->host), std::vector<std::string>{kAccess});
         EXPECT_EQ(t.host->count("activateInternet"), 0u);
         EXPECT_EQ(*t.sessions->detail.current(), t.text("smart_internet_failed"));
       }},
      {"active without a transcript is ignored",
       nullptr,
       {entry(kAccess, named("active"))},
       [](CoordinatorTest& t) {
         EXPECT_TRUE(ScriptedBrokers::ended(t.brokers->host).empty());
         EXPECT_EQ(*t.sessions->detail.current(), "");
       }},
      {"started and closed in one reply leave nothing",
       nullptr,
       {entry(kAccess, named("started")), entry(kAccess, named("closed"))},
       [](CoordinatorTest& t) {
         EXPECT_TRUE(t.sessions->hostSessions.empty());
         EXPECT_TRUE(t.sessions->hostRoutes.empty());
         EXPECT_TRUE(ScriptedBrokers::ended(t.brokers->host).empty());
         EXPECT_FALSE(t.hostClient->activity);
       }},
      {"a failing entry is followed by a good one",
       nullptr,
       {entry(kAccess, Json{{"event", "active"}, {"transcript", Json::object()}}),
        entry(kOtherAccess, named("started"))},
       [](CoordinatorTest& t) {
         EXPECT_EQ(ScriptedBrokers::ended(t.brokers->host), std::vector<std::string>{kAccess});
         EXPECT_TRUE(t.sessions->hostSessions.contains(kOtherAccess));
         EXPECT_TRUE(t.hostClient->activity);
       }},
      {"a player's started leaves no host session",
       nullptr,
       {},
       [](CoordinatorTest& t) {
         t.brokers->player.events.push_back(Json::array({entry(kAccess, named("started"))}));
         t.tick();
         EXPECT_TRUE(t.sessions->hostSessions.empty());
         EXPECT_EQ(t.attempts.size(), 1u);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    *brokers = ScriptedBrokers{};
    brokers->hostBroker = hostClient->broker.get();
    attemptFails = false;
    attempts.clear();
    start();
    if (c.before) c.before(*this);
    brokers->host.events.push_back(Json(c.entries));
    tick();
    c.check(*this);
    stop();
    hostClient->setCheckedForTest(platform::uptimeSeconds());
  }
}

TEST_F(InternetDispatchTest, EventsThatAreNotAnArrayOfObjectsSkipTheClient) {
  start();
  brokers->host.events.push_back(Json::array({entry(kAccess, named("started")), 5}));
  brokers->host.events.push_back(Json{{"access", kAccess}});
  tick(2);
  EXPECT_TRUE(sessions->hostSessions.empty());
  brokers->host.eventsFail = true;
  tick();
  brokers->host.eventsFail = false;
  brokers->host.events.push_back(Json::array({entry(kAccess, named("started"))}));
  tick();
  EXPECT_EQ(sessions->hostSessions.size(), 1u);
}

TEST_F(InternetDispatchTest, SupportedFollowsTheBrokerAndFalseOnFailure) {
  start();
  EXPECT_TRUE(*hostClient->supported.current());
  brokers->host.supported = "yes";
  tick();
  EXPECT_FALSE(*hostClient->supported.current());
  brokers->host.supported = true;
  tick();
  EXPECT_TRUE(*hostClient->supported.current());
  brokers->host.failing.insert("supported");
  tick();
  EXPECT_FALSE(*hostClient->supported.current());
}

class HostSessionTest : public CoordinatorTest {
 protected:
  // A host session for kAccess, its callbacks kept.
  void started() {
    start();
    brokers->host.events.push_back(Json::array({entry(kAccess, named("started"))}));
    tick();
    ASSERT_EQ(callbacks.size(), 1u);
  }
  // The session speaks, from a thread of its own as the engine's would.
  void sessionSays(Json event) {
    std::thread([handler = callbacks.front().event, event] { handler(event); }).join();
    queue.runPending();
  }
  std::shared_ptr<smart::ZYLSmartByteStream> stream(bool* closed) {
    return std::make_shared<smart::ZYLSmartByteStream>([](platform::ByteView chunk) { return std::int64_t(chunk.size()); },
                                                       [closed] { *closed = true; });
  }
};

TEST_F(HostSessionTest, ReadyRegistersARouteAndEveryEventReachesIt) {
  started();
  sessionSays(named("ready"));
  ASSERT_TRUE(sessions->hostRoutes.contains(kAccess));
  EXPECT_EQ(host->calls, (std::vector<std::string>{"registerInternet", "internetEvent"}));
  tick();
  EXPECT_EQ(host->count("checkInternetIntent"), 1u);

  brokers->host.events.push_back(
      Json::array({entry(kAccess, Json{{"event", "active"}, {"transcript", Json{{"binding", 1}}}}),
                   entry(kAccess, Json{{"event", "pair_checked"}, {"request_id", "r1"}}),
                   entry(kAccess, Json{{"event", "pair_checked"}, {"request_id", "r2"}, {"allowed", true}}),
                   entry(kAccess, Json{{"event", "pair_checked"}, {"allowed", true}})}));
  tick();
  EXPECT_EQ(host->count("activateInternet"), 1u);
  EXPECT_EQ(host->decisions, (std::vector<std::tuple<std::string, bool>>{{"r1", false}, {"r2", true}}));

  sessionSays(Json{{"event", "closed"}, {"reason", "peer"}});
  EXPECT_TRUE(sessions->hostRoutes.empty());
  EXPECT_TRUE(sessions->hostSessions.empty());
  EXPECT_EQ(host->count("closeInternet"), 1u);
  EXPECT_EQ(host->events.back().value("event", ""), "closed");
  EXPECT_EQ(ScriptedBrokers::ended(brokers->host), std::vector<std::string>{kAccess});
}

TEST_F(HostSessionTest, ReadyWhileNotAcceptingClosesTheSessionAndEndsTheAccess) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "the host refuses the route" : "the host stopped accepting");
    *brokers = ScriptedBrokers{};
    brokers->hostBroker = hostClient->broker.get();
    callbacks.clear();
    host->calls.clear();
    if (refused) host->refuseRegistration = "internet_host_identity";
    started();
    if (!refused) hostClient->setCheckedForTest(std::nullopt);
    sessionSays(named("ready"));
    EXPECT_TRUE(sessions->hostRoutes.empty());
    EXPECT_EQ(host->count("internetEvent"), 0u);
    EXPECT_EQ(ScriptedBrokers::ended(brokers->host), std::vector<std::string>{kAccess});
    // The closed session stays until the access closes.
    ASSERT_TRUE(sessions->hostSessions.contains(kAccess));
    EXPECT_TRUE(smart::test::eventually([&] { return attempts.back()->count("close") == 1; }));
    stop();
    hostClient->setCheckedForTest(platform::uptimeSeconds());
    host->refuseRegistration.reset();
  }
}

TEST_F(HostSessionTest, AStreamWaitsForTheRouteAtMostOneSecond) {
  started();
  bool earlyClosed = false;
  const auto early = stream(&earlyClosed);
  std::thread([handler = callbacks.front().stream, early] { handler("control", "1", early); }).join();
  queue.runPending();
  clock.advance(std::chrono::milliseconds(500));
  queue.runPending();
  sessionSays(named("ready"));
  clock.advance(std::chrono::milliseconds(20));
  queue.runPending();
  EXPECT_EQ(host->streams, std::vector<std::string>{"control"});
  EXPECT_FALSE(earlyClosed);

  // A second session that never becomes ready.
  brokers->host.events.push_back(Json::array({entry(kOtherAccess, named("started"))}));
  tick();
  ASSERT_EQ(callbacks.size(), 2u);
  bool lateClosed = false;
  const auto late = stream(&lateClosed);
  std::thread([handler = callbacks.back().stream, late] { handler("extension", "2", late); }).join();
  queue.runPending();
  clock.advance(std::chrono::milliseconds(990));
  queue.runPending();
  EXPECT_FALSE(lateClosed);
  clock.advance(std::chrono::milliseconds(20));
  queue.runPending();
  EXPECT_TRUE(lateClosed);
  EXPECT_EQ(host->streams, std::vector<std::string>{"control"});
}

TEST_F(HostSessionTest, InvalidatingTheHostClosesRoutesAndSessions) {
  started();
  sessionSays(named("ready"));
  ASSERT_EQ(sessions->hostRoutes.size(), 1u);
  hostClient->invalidated();
  EXPECT_TRUE(sessions->hostRoutes.empty());
  EXPECT_TRUE(sessions->hostSessions.empty());
  EXPECT_EQ(host->count("closeInternet"), 1u);
  sessions->close();
  sessions->close();
  EXPECT_EQ(host->count("closeInternet"), 1u);
}

TEST_F(HostSessionTest, SessionsForAPairAreThoseWhoseAttemptReportsIt) {
  started();
  EXPECT_EQ(sessions->hostSessionsForPair(kPairing).size(), 1u);
  EXPECT_TRUE(sessions->hostSessionsForPair("another").empty());
}

}  // namespace
}  // namespace zyl::player::test
