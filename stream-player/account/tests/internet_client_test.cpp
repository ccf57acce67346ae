/*
 * Drives InternetClient with a scripted engine, a test clock and a main queue that runs only when
 * told to. A test sets the snapshot or the replies the engine will give, acts through a refresh,
 * browsing, availability or the clock, then compares the published values with the commands the
 * engine recorded. Time stands still between advances, which makes command counts and age limits
 * exact. Identity, account and library work runs on the global queue, so steps that start it must
 * wait in real time, while later polls mostly finish within a queue run. One plain test covers the
 * role's JSON form.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/application_support.hpp"
#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/account/internet_error.hpp"
#include "stream-player/account/tests/identity_fixture.hpp"
#include "stream-player/account/tests/support/client_refresh.hpp"
#include "stream-player/account/tests/support/scripted_engine.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using test::ScriptedEngine;

// Two devices made here differ only in id and label, so comparing lists shows which snapshot was
// decoded.
InternetDevice device(const std::string& id) {
  return InternetDevice{.id = id,
                        .label = "Studio " + id,
                        .platform = "linux",
                        .kind = "host",
                        .fingerprint = std::string(64, 'b'),
                        .internetEnabled = true,
                        .online = true,
                        .nativeCapabilities = std::nullopt};
}

// A connected, healthy snapshot listing `devices`.
Json healthy(std::uint64_t revision = 1, std::vector<InternetDevice> devices = {}, bool enabled = false) {
  // Starts as an array, so that no devices are written as [] and not as null.
  Json listed = Json::array();
  for (const auto& each : devices) listed.push_back(each.json());
  // Status 2 is `connected`. "enabled" is false unless asked for, and a host then wants no broker.
  return Json{{"status", 2},      {"healthy", true}, {"revision", revision}, {"activated", true},
              {"enabled", enabled}, {"busy", false}, {"devices", listed}};
}

// What a task came to: its value, or the word of what it threw.
template <class T>
struct Outcome {
  // Stays empty when the task threw; `failure` then holds an InternetError's code or another
  // exception's text.
  std::optional<T> value;
  std::string failure;
  bool done = false;
};

class InternetClientTest : public ::testing::Test {
 protected:
  // Closes the clients and runs what that queued while the script, the clock and the queue still
  // exist; the members go only afterwards.
  void TearDown() override {
    for (const auto& client : made) client->close();
    queue.runPending();
  }

  std::shared_ptr<InternetClient> make(InternetRole role, bool live = true) {
    // The engine is taken from `script` at this moment, so a test that replaces `script` must do
    // it before it makes the client.
    auto client = InternetClient::create(role, platform::UserDefaults("internet-client-test", folder.path() / "config"),
                                         provider(), live, script->engine());
    // One counter serves the clients of a test, so a test with several sets it back to 0 before it
    // counts.
    client->invalidated = [this] { ++invalidations; };
    made.push_back(client);
    return client;
  }

  InternetIdentityProvider provider() {
    return [this] {
      // Counted before the failure is thrown, so failed attempts show in `identities` too.
      ++identities;
      if (identityFails) throw InternetError::authentication();
      return InternetIdentity(test::identityOf(key.get()), "native-device");
    };
  }

  // Runs the main queue until `done`; the identity, the account and the
  // library checks run on the global queue, so this waits in real time
  // (10 s at most).
  bool runUntil(const std::function<bool()>& done) { return test::runQueueUntil(queue, done); }

  // An explicit refresh, run until its operation was answered and taken in.
  void refreshed(InternetClient& client) {
    // A failed ASSERT leaves this helper only; the calling test goes on to its own checks.
    ASSERT_TRUE(test::refreshAnswered(client, *script, queue));
  }

  // `times` polling rounds.
  void poll(int times) {
    for (int round = 0; round < times; ++round) {
      // Moves one interval at a time and runs the queue after each, so a round's poll is sent
      // before the next falls due. This suits rounds that need no global-queue work.
      clock.advance(InternetClient::kPollInterval);
      queue.runPending();
    }
  }

  // A client that took one healthy snapshot (two for the host, whose broker
  // comes once the snapshot says it is enabled), with its broker made.
  std::shared_ptr<InternetClient> ready(InternetRole role, std::optional<Json> snapshot = std::nullopt) {
    // A snapshot given by the caller is used as it is, so a host given "enabled" false ends up
    // without the enabled state. The script keeps it as the answer to later operations.
    const Json taken = snapshot.value_or(healthy(1, {}, role == InternetRole::host));
    script->change([&](ScriptedEngine& s) { s.snapshot = taken; });
    auto client = make(role);
    refreshed(*client);
    // The broker is decided before the answer of the same refresh is taken in, so the host's first
    // refresh brings "enabled" and the second makes the broker. A host thus starts with two
    // commands, a player with one.
    if (role == InternetRole::host) refreshed(*client);
    return client;
  }

  template <class T>
  std::shared_ptr<Outcome<T>> run(platform::MainTask<T> task) {
    auto outcome = std::make_shared<Outcome<T>>();
    // The watching task is held until the fixture ends; its coroutine would otherwise lose its
    // owner while the result is still awaited.
    keep.push_back(watch(std::move(task), outcome));
    return outcome;
  }
  // Static and fed by value, so the coroutine frame owns the task and the outcome and doesn't lean
  // on the caller's variables.
  template <class T>
  static platform::MainTask<> watch(platform::MainTask<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
      // Handlers are tried in order, so an InternetError is recorded by its code and not by its
      // what() text.
      outcome->value = co_await task;
    } catch (const InternetError& error) {
      outcome->failure = std::string(error.code());
    } catch (const std::exception& error) {
      outcome->failure = error.what();
    }
    // Set last on each path, so a test that sees `done` finds the value or the failure already in
    // place.
    outcome->done = true;
  }

  std::vector<std::string> ops() const {
    std::vector<std::string> words;
    for (const Json& command : script->commands()) words.push_back(command.value("op", "?"));
    return words;
  }

  // Stands first because the environment below and the script take their paths from it; members
  // are built in this order and destroyed in reverse.
  zyl::test::TempFolder folder;
  zyl::test::ScopedEnvironment data{"XDG_DATA_HOME", (folder.path() / "data").string()};
  // In place before the queue and the clients, and removed after them, so no client of a test sees
  // the real clock.
  platform::ScopedTestClock clock;
  platform::TestMainQueue queue;
  std::shared_ptr<ScriptedEngine> script = std::make_shared<ScriptedEngine>(folder.path());
  platform::UniqueEvpPkey key{EVP_EC_gen("P-256")};
  int invalidations = 0;
  // The identity is built on the global queue.
  std::atomic<int> identities{0};
  // Atomic like the counter, since the provider reads it on the global queue while a test changes
  // it here.
  std::atomic<bool> identityFails{false};
  std::vector<std::shared_ptr<InternetClient>> made;
  std::vector<platform::MainTask<>> keep;
};

TEST(InternetRole, IsWrittenAndReadAsItsRawValue) {
  EXPECT_EQ(Json(InternetRole::host), Json("host"));
  EXPECT_EQ(Json(InternetRole::player), Json("player"));
  EXPECT_EQ(Json("player").get<InternetRole>(), InternetRole::player);
  // The word must match in case, and neither an empty string, a number nor null falls back to a
  // role.
  for (const Json& wrong : {Json("Host"), Json(""), Json(0), Json(nullptr)})
    EXPECT_THROW(wrong.get<InternetRole>(), platform::JsonError) << wrong.dump();
}

TEST_F(InternetClientTest, TheEngineStatusIsHeldToItsFiveCodes) {
  struct Case {
    Json status;  // null: no "status" key
    InternetStatus expected;
  };
  // Out-of-range integers are held to the nearest end: 7 becomes 4 and -1 becomes 0. The type
  // counts as well: 2.0 and "2" give `unavailable` although both read as 2, and so does a missing
  // key.
  const std::vector<Case> cases{{0, InternetStatus::inactive},   {1, InternetStatus::connecting},
                                {2, InternetStatus::connected},  {4, InternetStatus::unavailable},
                                {7, InternetStatus::unavailable}, {-1, InternetStatus::inactive},
                                {"2", InternetStatus::unavailable}, {nullptr, InternetStatus::unavailable},
                                {2.0, InternetStatus::unavailable}, {3, InternetStatus::authFailed}};
  // One client goes through the whole list, so each status must also replace the one before it.
  const auto client = make(InternetRole::player);
  for (const auto& [status, expected] : cases) {
    Json snapshot = healthy();
    if (status.is_null()) snapshot.erase("status");
    else snapshot["status"] = status;
    script->change([&](ScriptedEngine& s) { s.snapshot = snapshot; });
    refreshed(*client);
    EXPECT_EQ(*client->status.current(), expected) << status.dump();
    // The snapshot keeps what the engine sent: for 7 the status is `unavailable` while
    // snapshot["status"] is still 7.
    EXPECT_EQ(client->snapshot, snapshot);
  }
}

TEST_F(InternetClientTest, AHealthySnapshotIsFreshForLessThanFortyFiveSeconds) {
  const auto host = ready(InternetRole::host);
  ASSERT_NE(host->broker, nullptr);
  // The clock hasn't moved since the snapshot was taken, so the two readings can be compared for
  // equality.
  EXPECT_EQ(host->checked, std::optional<double>(platform::uptimeSeconds()));
  EXPECT_EQ(host->statusKey(), "connected");
  EXPECT_EQ(host->detailKey(), "transport_ready");
  EXPECT_TRUE(host->acceptingRequests());

  // No queue runs in between, so no poll takes a newer snapshot.
  clock.advance(44'750ms);
  // The limit is exclusive: 44.75 s is still fresh, and the 250 ms added next make exactly 45 s,
  // which is not.
  EXPECT_TRUE(host->fresh(platform::uptimeSeconds()));
  EXPECT_TRUE(host->acceptingRequests());
  clock.advance(250ms);
  EXPECT_FALSE(host->fresh(platform::uptimeSeconds()));
  EXPECT_EQ(host->statusKey(), "unavailable");
  // The detail doesn't follow the age as the status key does: it keeps the last state while
  // requests are already turned down.
  EXPECT_EQ(host->detailKey(), "transport_ready");
  EXPECT_FALSE(host->acceptingRequests());
}

TEST_F(InternetClientTest, InvokeRunsOnlyWhileFresh) {
  // The broker's answer is false here to show that invoke() asks for a fresh snapshot, not for a
  // transport that is ready.
  script->change([](ScriptedEngine& s) { s.supported = false; });
  const auto player = ready(InternetRole::player);
  EXPECT_EQ(player->detailKey(), "transport");
  EXPECT_FALSE(player->acceptingRequests());  // never for the player

  const auto answered = run(player->invoke("POST", "/v1/pairing/requests", Json{{"code", "X"}}));
  ASSERT_TRUE(runUntil([&] { return answered->done; }));
  EXPECT_EQ(answered->value, (Json{{"ok", "yes"}}));
  // An invoke carries method, path and body but none of the browsing or activity flags that a
  // refresh has.
  EXPECT_EQ(script->commands().back(),
            (Json{{"op", "invoke"}, {"method", "POST"}, {"path", "/v1/pairing/requests"}, {"body", {{"code", "X"}}}}));

  // Not browsed and no sessions: no poll renews it.
  clock.advance(45s);
  const auto refused = run(player->invoke("DELETE", "/v1/pairings/p", Json::object()));
  ASSERT_TRUE(runUntil([&] { return refused->done; }));
  EXPECT_EQ(refused->failure, "authentication");
  EXPECT_EQ(script->commands().back().value("op", ""), "invoke");
  // The stale call was refused before it reached the engine: the two commands are the refresh in
  // ready() and the first invoke.
  EXPECT_EQ(script->commands().size(), 2U);
}

// The first snapshot lists "a" and the second "b", so the list after the second refresh tells
// whether it was decoded. A missing revision equals another missing one but differs from a number.
TEST_F(InternetClientTest, DevicesAreDecodedOnlyWhenTheRevisionOrTheActivationMoves) {
  struct Case {
    const char* name;
    std::function<void(Json&)> first;
    std::function<void(Json&)> second;
    bool decoded;
  };
  const auto same = [](Json&) {};
  const auto noRevision = [](Json& snapshot) { snapshot.erase("revision"); };
  const std::vector<Case> cases{
      {"same revision and activation", same, same, false},
      {"revision moved", same, [](Json& s) { s["revision"] = 2; }, true},
      {"revision in the first only", same, noRevision, true},
      {"revision in the second only", noRevision, same, true},
      {"no revision, same activation", noRevision, noRevision, false},
      {"activation moved", same, [](Json& s) { s["activated"] = false; }, true},
      {"activation no longer a flag", same, [](Json& s) { s["activated"] = "yes"; }, true},
  };
  for (const auto& each : cases) {
    Json first = healthy(1, {device("a")});
    each.first(first);
    Json second = healthy(1, {device("b")});
    each.second(second);
    // Replies are used up in order, one for each refresh.
    script->change([&](ScriptedEngine& s) { s.replies = {{first, nullptr}, {second, nullptr}}; });
    // A new client for each case, because revision, activation and devices carry over within one.
    const auto client = make(InternetRole::player);
    refreshed(*client);
    ASSERT_EQ(*client->devices.current(), std::vector<InternetDevice>{device("a")}) << each.name;
    refreshed(*client);
    EXPECT_EQ(*client->devices.current(), std::vector<InternetDevice>{device(each.decoded ? "b" : "a")}) << each.name;
    // The snapshot itself is replaced even when its devices are left undecoded.
    EXPECT_EQ(client->snapshot, second) << each.name;
  }
}

TEST_F(InternetClientTest, OneBadDeviceFailsTheRefreshButKeepsTheSnapshot) {
  // Gives the client a good list at revision 1, which has to survive the failed decoding of
  // revision 2.
  const auto client = ready(InternetRole::player, healthy(1, {device("a")}));
  Json bad = healthy(2, {device("a"), device("b")});
  // A device without a fingerprint can't be decoded, and that fails the whole list.
  bad["devices"][1].erase("fingerprint");
  bad["activated"] = false;
  bad["busy"] = true;
  script->change([&](ScriptedEngine& s) { s.snapshot = bad; });
  refreshed(*client);
  EXPECT_EQ(*client->status.current(), InternetStatus::unavailable);
  EXPECT_EQ(client->snapshot, bad);
  // Activation is taken in although the devices of the same snapshot fail, so the two are not
  // applied as one unit.
  EXPECT_FALSE(*client->activated.current());
  EXPECT_EQ(*client->devices.current(), std::vector<InternetDevice>{device("a")});
  EXPECT_TRUE(*client->busy.current());  // from the snapshot as it now stands
}

// Holds one refresh in the engine, makes further requests meanwhile and looks at what follows its
// answer: at most one operation. An explicit request turns it into a refresh, automatic ones alone
// into a snapshot, and after an authentication failure automatic ones send nothing.
TEST_F(InternetClientTest, RequestsDuringARefreshCollapseIntoOne) {
  struct Case {
    const char* name;
    bool halted;  // the running refresh and the next answer fail authentication
    std::function<void(InternetClient&)> meanwhile;
    std::vector<Json> then;  // the operations that follow, without "op"'s flags
  };
  const auto explicitOnly = Json{{"op", "refresh"}};
  const std::vector<Case> cases{
      {"two explicit", false, [](InternetClient& c) { c.refresh(); c.refresh(); }, {explicitOnly}},
      {"automatic while halted", true, [](InternetClient& c) { c.setBrowsing(true); }, {}},
      {"explicit while halted", true, [](InternetClient& c) { c.setBrowsing(true); c.refresh(); }, {explicitOnly}},
      {"automatic only", false, [](InternetClient& c) { c.setBrowsing(true); c.setBrowsing(false); },
       {Json{{"op", "snapshot"}}}},
      {"last availability wins", false,
       [](InternetClient& c) {
         // Three switches and a browsing change end as a single refresh that carries the last
         // value, false.
         c.setAvailability(true);
         c.setAvailability(true);
         c.setBrowsing(true);
         c.setAvailability(false);
       },
       {Json{{"op", "refresh"}, {"availability", false}}}},
  };
  for (const auto& each : cases) {
    // A host, because setAvailability() does nothing for a player.
    const auto client = ready(InternetRole::host);
    const auto before = script->commands().size();
    script->change([&](ScriptedEngine& s) {
      s.holding = true;
      // One failure for the held refresh and one for the operation that may follow it.
      if (each.halted) s.replies = {ScriptedEngine::failure("UNAUTHORIZED", true), ScriptedEngine::failure("UNAUTHORIZED", true)};
    });
    client->refresh();
    // Waits until the engine holds the refresh; requests made earlier would not meet a running
    // operation.
    ASSERT_TRUE(runUntil([&] { return script->heldCount() == 1; })) << each.name;
    each.meanwhile(*client);
    script->release();
    ASSERT_TRUE(runUntil([&] { return script->heldCount() == 0; }));
    std::vector<Json> then;
    const auto commands = script->commands();
    // The command at `before` is the held refresh itself, so the ones that follow start one later.
    // With 2 commands before it, it stands at index 2 and the loop begins at 3.
    for (std::size_t at = before + 1; at < commands.size(); ++at) {
      Json command = commands[at];
      // These flags vary with the case and don't matter here; "availability" stays, as it is part
      // of what is compared.
      command.erase("browsing");
      command.erase("activity");
      then.push_back(command);
    }
    EXPECT_EQ(then, each.then) << each.name;
    EXPECT_FALSE(*client->busy.current()) << each.name;
    client->close();
    queue.runPending();
    // A halted case with no follow-up leaves its second failure unused, and the next client would
    // receive it.
    script->change([](ScriptedEngine& s) { s.replies.clear(); });
  }
}

TEST_F(InternetClientTest, PollingAsksForTheSnapshotOnlyWhileSomeoneNeedsIt) {
  const auto client = ready(InternetRole::player);
  const auto before = script->commands().size();
  poll(8);
  // Without browsing, activity or a pending switch, eight intervals send nothing.
  EXPECT_EQ(script->commands().size(), before);
  client->setBrowsing(true);
  queue.runPending();
  poll(4);
  // Five commands: one at once for the change to browsing and one for each of the four polls.
  ASSERT_EQ(script->commands().size(), before + 5);
  EXPECT_EQ(script->commands().back(), (Json{{"op", "snapshot"}, {"browsing", true}, {"activity", false}}));
  client->setBrowsing(false);
  queue.runPending();
  // A plain field, so setting it sends nothing by itself; the next poll reads it.
  client->activity = true;
  poll(2);
  // Eight in all: the five from before, one for the end of browsing and two polls.
  EXPECT_EQ(script->commands().size(), before + 8);
  EXPECT_EQ(script->commands().back(), (Json{{"op", "snapshot"}, {"browsing", false}, {"activity", true}}));
}

TEST_F(InternetClientTest, AnAvailabilityStillOnItsWayIsFollowedUntilTheEngineSettles) {
  // The engine answers the switch with the snapshot it had: busy, not yet enabled.
  const auto client = ready(InternetRole::host, healthy(1, {}, false));
  // Busy with "enabled" still false means the switch hasn't settled, so the client must keep
  // asking.
  script->change([](ScriptedEngine& s) { s.snapshot["busy"] = true; });
  client->setAvailability(true);
  refreshed(*client);
  ASSERT_FALSE(*client->enabled.current());
  const auto before = script->commands().size();
  poll(2);
  // Nobody browses and no session is active, so these two polls come from the pending switch
  // alone.
  ASSERT_EQ(script->commands().size(), before + 2);
  EXPECT_EQ(script->commands().back().value("op", ""), "snapshot");

  script->change([](ScriptedEngine& s) { s.snapshot = healthy(2, {}, true); });
  poll(1);
  EXPECT_TRUE(*client->enabled.current());
  EXPECT_TRUE(client->acceptingRequests());
}

// Here the engine settles with the switch still off. Following must stop at an answer that is no
// longer busy, or a refused switch would keep the client polling without end.
TEST_F(InternetClientTest, ASettledRefusalEndsTheFollowing) {
  const auto client = ready(InternetRole::host, healthy(1, {}, false));
  script->change([](ScriptedEngine& s) { s.snapshot["busy"] = true; });
  client->setAvailability(true);
  refreshed(*client);
  script->change([](ScriptedEngine& s) { s.snapshot = healthy(2, {}, false); });
  // This poll brings in the settled answer, and the count is taken after it; the eight rounds that
  // follow must not add to it.
  poll(1);
  const auto settled = script->commands().size();
  poll(8);
  EXPECT_EQ(script->commands().size(), settled);
  EXPECT_FALSE(client->acceptingRequests());
}

TEST_F(InternetClientTest, AnAuthenticationFailureHaltsPollingUntilAnExplicitRefresh) {
  // The refusal reaches the client in two ways, as a snapshot with status 3 or as a thrown error,
  // and both must have the same effects.
  for (const bool fromSnapshot : {true, false}) {
    const auto client = ready(InternetRole::player);
    client->setBrowsing(true);
    queue.runPending();
    ASSERT_NE(client->broker, nullptr);
    // The counter runs on from the client closed in the round before, and closing invalidates too.
    invalidations = 0;
    const int closes = script->brokerCloses();
    Json refused = healthy();
    refused["status"] = 3;
    refused["healthy"] = false;
    const auto failing = fromSnapshot ? ScriptedEngine::Reply{refused, nullptr} : ScriptedEngine::failure("UNAUTHORIZED", true);
    // Two failures, for this refresh and the explicit one further down; the third refresh falls
    // back to the healthy snapshot.
    script->change([&](ScriptedEngine& s) { s.replies = {failing, failing}; });
    refreshed(*client);
    EXPECT_EQ(*client->status.current(), InternetStatus::authFailed);
    EXPECT_EQ(client->statusKey(), "auth_failed");
    EXPECT_EQ(client->detailKey(), "auth_detail");
    EXPECT_EQ(invalidations, 1);
    EXPECT_EQ(script->brokerCloses(), closes + 1);
    EXPECT_NE(client->broker, nullptr);  // closed, kept

    const auto halted = script->commands().size();
    poll(8);
    // Each of these changes sends a snapshot in normal running; while halted neither does.
    client->setBrowsing(false);
    client->setBrowsing(true);
    queue.runPending();
    EXPECT_EQ(script->commands().size(), halted);

    refreshed(*client);  // fails again
    EXPECT_EQ(invalidations, 2);
    // The broker was kept after the first failure, so the second one closes it again.
    EXPECT_EQ(script->brokerCloses(), closes + 2);
    refreshed(*client);  // the default healthy snapshot
    EXPECT_EQ(*client->status.current(), InternetStatus::connected);
    const auto resumed = script->commands().size();
    poll(2);
    // Browsing is still on, so one good answer is enough for the polls to start again, one command
    // each.
    EXPECT_EQ(script->commands().size(), resumed + 2);
    client->close();
    queue.runPending();
  }
}

TEST_F(InternetClientTest, SwitchingAvailabilityOffDropsTheBrokerBeforeItsRefresh) {
  const auto host = ready(InternetRole::host);
  ASSERT_NE(host->broker, nullptr);
  // The engine holds its answer, so what is seen before the release comes from the switch itself
  // and not from a new snapshot.
  script->change([](ScriptedEngine& s) { s.holding = true; });
  const int closes = script->brokerCloses();
  host->setAvailability(false);
  // Checked before the queue runs: invalidating, closing and dropping the broker happen inside
  // setAvailability().
  EXPECT_EQ(invalidations, 1);
  EXPECT_EQ(script->brokerCloses(), closes + 1);
  EXPECT_EQ(host->broker, nullptr);
  EXPECT_TRUE(*host->busy.current());
  EXPECT_FALSE(host->acceptingRequests());
  ASSERT_TRUE(runUntil([&] { return script->heldCount() == 1; }));
  EXPECT_EQ(script->commands().back(),
            (Json{{"op", "refresh"}, {"browsing", false}, {"activity", false}, {"availability", false}}));
  script->release();
  queue.runPending();
  EXPECT_EQ(host->broker, nullptr);  // not wanted while switched off

  const auto player = ready(InternetRole::player);
  const auto before = script->commands().size();
  invalidations = 0;
  // A player has no availability to switch: nothing is invalidated or sent, and its broker stays.
  player->setAvailability(false);
  queue.runPending();
  EXPECT_EQ(invalidations, 0);
  EXPECT_EQ(script->commands().size(), before);
  EXPECT_NE(player->broker, nullptr);
}

TEST_F(InternetClientTest, ABrokerNoLongerWantedIsDroppedWithoutInvalidating) {
  const auto host = ready(InternetRole::host);
  ASSERT_NE(host->broker, nullptr);
  Json off = healthy();
  // The engine turns availability off by itself here, without a call to setAvailability().
  off["enabled"] = false;
  script->change([&](ScriptedEngine& s) { s.snapshot = off; });
  refreshed(*host);  // takes "enabled" false in
  // This refresh decided about the broker while "enabled" was still true, so the broker lives on
  // for one more round.
  ASSERT_NE(host->broker, nullptr);
  const int closes = script->brokerCloses();
  refreshed(*host);  // its account() finds the broker unwanted
  EXPECT_EQ(host->broker, nullptr);
  EXPECT_EQ(script->brokerCloses(), closes + 1);
  // Unlike a switch made through the client, this drop closes the broker without calling
  // `invalidated`.
  EXPECT_EQ(invalidations, 0);
  EXPECT_FALSE(*host->supported.current());
}

// With `live` false, browsing, refreshing and polling leave no trace: no identity is built, no
// account is asked for and no command is sent. account() ends with an authentication error instead
// of waiting.
TEST_F(InternetClientTest, AClientThatIsNotLiveNeverActs) {
  const auto client = make(InternetRole::player, false);
  client->setBrowsing(true);
  client->refresh();
  poll(8);
  const auto account = run(client->account());
  ASSERT_TRUE(runUntil([&] { return account->done; }));
  EXPECT_EQ(account->failure, "authentication");
  EXPECT_EQ(*client->status.current(), InternetStatus::inactive);
  EXPECT_EQ(client->statusKey(), "inactive");
  EXPECT_EQ(client->detailKey(), "inactive_detail");
  EXPECT_TRUE(script->commands().empty());
  EXPECT_EQ(identities, 0);
  EXPECT_EQ(script->accountsAsked(), 0);
  EXPECT_FALSE(*client->busy.current());
}

TEST_F(InternetClientTest, OnlyAStoredRegistrationRefreshesAtCreation) {
  const auto fresh = make(InternetRole::player);
  poll(4);
  EXPECT_TRUE(script->commands().empty());

  const auto internet = platform::applicationSupportDirectory() / "ZYL Stream" / "Internet";
  std::filesystem::create_directories(internet);
  // An empty object will do: the file being there is what triggers the refresh. Its name is the
  // role's word with ".json".
  std::ofstream(internet / "host.json") << "{}";
  const auto stored = make(InternetRole::host);
  ASSERT_TRUE(runUntil([&] { return !script->commands().empty(); }));
  EXPECT_EQ(script->commands().front(), (Json{{"op", "refresh"}, {"browsing", false}, {"activity", false}}));
  // The one identity belongs to the stored host; the player without a registration never asked for
  // its own.
  EXPECT_EQ(identities, 1);
}

TEST_F(InternetClientTest, ClosingDuringARefreshLeavesTheStatusAndTakesBusyFromTheSnapshot) {
  const auto client = ready(InternetRole::player);
  ASSERT_NE(client->broker, nullptr);
  // The held answer differs from the current state in status, busy and revision, so it would show
  // if it were taken in after close().
  script->change([](ScriptedEngine& s) {
    s.holding = true;
    s.snapshot = Json{{"status", 4}, {"busy", true}, {"revision", 9}};
  });
  client->refresh();
  ASSERT_TRUE(runUntil([&] { return script->heldCount() == 1; }));
  EXPECT_TRUE(*client->busy.current());
  const int closes = script->brokerCloses();
  client->close();
  // close() drops the broker and invalidates at once, without waiting for the refresh the engine
  // still holds.
  EXPECT_EQ(client->broker, nullptr);
  EXPECT_EQ(script->brokerCloses(), closes + 1);
  EXPECT_EQ(invalidations, 1);
  queue.runPending();
  EXPECT_EQ(*client->status.current(), InternetStatus::connected);
  // Busy falls back to the last snapshot taken, where it is false, although the held operation
  // hasn't ended.
  EXPECT_FALSE(*client->busy.current());
  script->release();
  queue.runPending();
  // The late answer has arrived by now and is ignored, so status and snapshot stay as they were.
  EXPECT_EQ(*client->status.current(), InternetStatus::connected);
  EXPECT_EQ(client->snapshot, healthy());

  const auto account = run(client->account());
  const auto invoked = run(client->invoke("GET", "/v1/x", Json::object()));
  ASSERT_TRUE(runUntil([&] { return account->done && invoked->done; }));
  // The last snapshot is still recent, so it's the closing and not its age that refuses both
  // calls.
  EXPECT_EQ(account->failure, "authentication");
  EXPECT_EQ(invoked->failure, "authentication");
}

TEST_F(InternetClientTest, AFailedBuildKeepsNothingSoTheNextOneTriesAgain) {
  identityFails = true;
  const auto client = make(InternetRole::player);
  script->change([](ScriptedEngine& s) { s.snapshot = healthy(); });
  // Calls refresh() directly: a build that fails sends no command, so refreshed() would have no
  // answer to wait for.
  client->refresh();
  // Both conditions are needed: the counter rises on the global queue before the failure has come
  // back to the main queue and ended the refresh.
  ASSERT_TRUE(runUntil([&] { return identities == 1 && !*client->busy.current(); }));
  EXPECT_EQ(*client->status.current(), InternetStatus::unavailable);
  EXPECT_EQ(script->accountsAsked(), 0);

  identityFails = false;
  script->change([](ScriptedEngine& s) {
    s.accountFailure = std::make_exception_ptr(smart::ZYLSmartError("account_unavailable", false, 0));
  });
  client->refresh();
  ASSERT_TRUE(runUntil([&] { return script->accountsAsked() == 1 && !*client->busy.current(); }));
  EXPECT_EQ(*client->status.current(), InternetStatus::unavailable);

  script->change([](ScriptedEngine& s) { s.accountFailure = nullptr; });
  refreshed(*client);
  EXPECT_EQ(*client->status.current(), InternetStatus::connected);
  // Three identities: one that failed, one built for the account that failed and one for the
  // account that worked. The account was asked for only in the last two.
  EXPECT_EQ(identities, 3);
  EXPECT_EQ(script->accountsAsked(), 2);
  refreshed(*client);
  EXPECT_EQ(script->accountsAsked(), 2);  // kept
}

TEST_F(InternetClientTest, TheBrokerIsPreparedOnlyWhenTheDeviceCanCarrySessions) {
  struct Case {
    const char* name;
    std::function<void(ScriptedEngine&)> script;
    bool broker;
    bool integrityFailed;
    InternetStatus status;
    int verifications;
  };
  const auto failing = [](const char* code) {
    return [code](ScriptedEngine& s) { s.verificationFailure = std::make_exception_ptr(smart::ZYLSmartError(code, false, 0)); };
  };
  // The checks run in order, and the verification count shows how far they got. A running
  // inspection or an inventory of 0 stops before the library is verified; an integrity failure or
  // an empty mask stops after it. These leave the status connected, while a broker that can't be
  // created makes it unavailable.
  const std::vector<Case> cases{
      {"ready", [](ScriptedEngine&) {}, true, false, InternetStatus::connected, 1},
      {"inspection running", [](ScriptedEngine& s) { s.checking = true; }, false, false, InternetStatus::connected, 0},
      {"no inventory", [](ScriptedEngine& s) { s.inventory.second = 0; }, false, false, InternetStatus::connected, 0},
      {"integrity failure", failing("smart_payload_integrity"), false, true, InternetStatus::connected, 1},
      {"other failure", failing("library_missing"), false, false, InternetStatus::connected, 1},
      {"mask 0", [](ScriptedEngine& s) { s.provenCodecs.clear(); }, false, false, InternetStatus::connected, 1},
      {"creation failure", [](ScriptedEngine& s) { s.brokerFails = true; }, false, false, InternetStatus::unavailable, 1},
  };
  for (const auto& each : cases) {
    // A new script for each case, so the counts start at zero; it must be set up before make()
    // takes its engine.
    script = std::make_shared<ScriptedEngine>(folder.path());
    script->change(each.script);
    script->change([](ScriptedEngine& s) { s.snapshot = healthy(); });
    const auto client = make(InternetRole::player);
    // A broker that cannot be made fails the refresh before it asks the account.
    const auto ended = [&] {
      client->refresh();
      return runUntil([&] { return !*client->busy.current(); });
    };
    ASSERT_TRUE(ended()) << each.name;
    EXPECT_EQ(client->broker != nullptr, each.broker) << each.name;
    EXPECT_EQ(*client->smartIntegrityFailed.current(), each.integrityFailed) << each.name;
    EXPECT_EQ(*client->status.current(), each.status) << each.name;
    EXPECT_EQ(script->verifications(), each.verifications) << each.name;
    // The order of the choices matters: a status that isn't connected hides the integrity failure,
    // which in turn hides a missing broker.
    EXPECT_EQ(client->detailKey(), each.status != InternetStatus::connected ? "unavailable_detail"
                                   : each.integrityFailed                   ? "smart_payload_integrity"
                                   : each.broker                            ? "transport_ready"
                                                                            : "transport")
        << each.name;
    // Runs after the verification count was compared, because an explicit refresh may verify
    // again.
    ASSERT_TRUE(ended()) << each.name;
    EXPECT_EQ(script->accountsAsked(), 1) << each.name;  // the account stays, whatever the broker did
    client->close();
    queue.runPending();
  }
}

TEST_F(InternetClientTest, AFailedPreparationIsTriedAgainOnlyOnAnExplicitRefreshOrANewInventory) {
  script->change([](ScriptedEngine& s) {
    s.verificationFailure = std::make_exception_ptr(smart::ZYLSmartError("smart_payload_integrity", false, 0));
  });
  const auto client = ready(InternetRole::player);
  // Browsing keeps the polls going, so the rounds below do reach the engine.
  client->setBrowsing(true);
  queue.runPending();
  ASSERT_TRUE(*client->smartIntegrityFailed.current());
  // Polling needs the global queue once a round to read the inventory.
  for (int round = 0; round < 6; ++round) {
    const auto asked = script->commands().size();
    clock.advance(InternetClient::kPollInterval);
    ASSERT_TRUE(runUntil([&] { return script->commands().size() > asked; }));
  }
  // Six polls with the same inventory did not repeat the failed verification; the explicit refresh
  // that follows does, and brings the count to 2.
  EXPECT_EQ(script->verifications(), 1);
  refreshed(*client);
  EXPECT_EQ(script->verifications(), 2);
  EXPECT_TRUE(*client->smartIntegrityFailed.current());

  script->change([](ScriptedEngine& s) {
    // A changed inventory lets an ordinary poll try again, so the count becomes 3 without an
    // explicit refresh.
    s.inventory.second = 2;
    s.verificationFailure = nullptr;
  });
  const auto asked = script->commands().size();
  clock.advance(InternetClient::kPollInterval);
  ASSERT_TRUE(runUntil([&] { return script->commands().size() > asked; }));
  EXPECT_EQ(script->verifications(), 3);
  EXPECT_FALSE(*client->smartIntegrityFailed.current());
  EXPECT_NE(client->broker, nullptr);
}

TEST_F(InternetClientTest, EachRoleProbesItsOwnSideInHardware) {
  struct Case {
    InternetRole role;
    std::int64_t bitrate;
    bool encode;
    std::vector<host::RuntimeVideoCodec> proven;
    std::uint16_t verified;
    std::uint16_t mask;
  };
  using host::RuntimeVideoCodec;
  // The broker's mask keeps a verified bit only if its codec was also proven: the host's 0x10A
  // loses 0x100 and becomes 0x00A, the player's 0x00A loses 0x008 and becomes 0x002.
  const std::vector<Case> cases{
      {InternetRole::host, 20'000'000, true, {RuntimeVideoCodec::h264, RuntimeVideoCodec::hevc}, 0x10A, 0x00A},
      {InternetRole::player, 0, false, {RuntimeVideoCodec::h264, RuntimeVideoCodec::av1}, 0x00A, 0x002},
  };
  for (const auto& each : cases) {
    script = std::make_shared<ScriptedEngine>(folder.path());
    script->change([&](ScriptedEngine& s) {
      s.provenCodecs = each.proven;
      s.verifiedMask = each.verified;
    });
    const auto client = ready(each.role);
    // One mask means one broker, even for the host, which refreshes twice in ready().
    ASSERT_EQ(script->brokerMasks(), std::vector<std::uint16_t>{each.mask});
    ASSERT_EQ(script->detections().size(), 1U);
    const auto asked = script->detections().front();
    // Both roles ask with the same picture profile; only the bitrate differs, 20,000,000 for the
    // host and 0 for the player. The host asks about encoding and the player about decoding.
    EXPECT_EQ(asked.profile, (host::RuntimeCodecProfile{1920, 1080, 60, 8, each.bitrate, true, false, false, true}));
    EXPECT_EQ(asked.encode, each.encode);
    EXPECT_EQ(asked.decode, !each.encode);
    EXPECT_FALSE(asked.force);
    EXPECT_TRUE(*client->supported.current());
  }
}

TEST_F(InternetClientTest, SupportedIsTheBrokersAnswerAndFalseWithoutOne) {
  struct Case {
    Json answer;
    bool fails;
    bool expected;
  };
  const auto client = ready(InternetRole::player);
  // Only the JSON value true counts: the string "true" and the number 1 give false. In the last
  // row the answer is true but the call fails, which gives false as well.
  for (const auto& [answer, fails, expected] : std::vector<Case>{
           {true, false, true}, {false, false, false}, {"true", false, false}, {1, false, false}, {true, true, false}}) {
    script->change([&](ScriptedEngine& s) {
      s.supported = answer;
      s.supportedFails = fails;
    });
    refreshed(*client);
    EXPECT_EQ(*client->supported.current(), expected) << answer.dump() << fails;
  }
}

}  // namespace
}  // namespace zyl::player
