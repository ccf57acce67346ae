/*
 * Drives the player's side of an internet session from request to end, with scripted attempts and
 * test doubles around the session code. A request registers a record; the first "ready" event runs
 * the preflight, which checks account, pairing, media and intent and then submits requestSession.
 * The host's lease and the broker's offer may arrive in either order, and once both are in, the
 * attempt is asked to attest and then activate. Tests share one key and one access id, so a
 * session must be shut down before the next can start. Outcomes are read from the record, the
 * attempt's command log and the status texts collected in changes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/keychain.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/desktop/tests/desktop_documents.hpp"
#include "smart-client/internet/tests/internet_harness.hpp"
#include "smart-client/streams/smart_control.hpp"
#include "smart-client/streams/smart_tls_channel.hpp"
#include "smart-client/streams/tests/support/test_identity.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/records/desktop_request_failure.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/records/media_error.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/session/tests/session_test_support.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using Json = platform::Json;
using Record = DesktopSessions::Record;
template <class T = void>
using Task = platform::MainTask<T>;
namespace docs = test::desktop;
namespace wire = smart::DesktopWire;

const smart::DesktopMediaProfile kProfile(1920, 1080, 60, 20, "normal", "auto");
// One id ties the parts together: the snapshot carries it as the access request, the target takes
// it as its epoch, and offers, bindings and endings find their session by it.
const std::string kAccess = "5d6e7f80-9a1b-4c2d-8e3f-4a5b6c7d8e9f";
// The key under which the session is registered: "internet:" followed by the id of peer.
const std::string kKey = "internet:host-1";
const std::string kLocalID = "player-native";
const std::string kDisconnected = "Koneksi terputus";
const std::string kIntentID = "77777777-7777-4777-8777-777777777777";

Task<Json> answered(Json reply) { co_return reply; }
Task<> doneTask() { co_return; }
Task<> failing(std::exception_ptr error) {
  std::rethrow_exception(error);
  // Not reached, but it makes this function a coroutine. The exception then surfaces where the
  // task is awaited, as in a real step; without this line the call itself would throw.
  co_return;
}

struct Outcome {
  bool done = false;
  std::string word;
};
Task<> capture(Task<> task, std::shared_ptr<Outcome> outcome) {
  try {
    co_await task;
    outcome->word = "ok";
  } catch (...) {
    outcome->word = test::failureWord(std::current_exception());
  }
  // Set after word on both paths, so a finished outcome is complete when the test reads it.
  outcome->done = true;
}

const std::string kReady = R"({"event":"ready","local_dtls_sha256":"a","route":"direct"})";

// The player's side of internet sessions over the library doubles: the
// scripted attempts stand in for the engine, the WebRTC and signaling
// doubles for the libraries, and the host's control answers are scripted.
class PlayerInternetTest : public testing::Test {
 public:
  void SetUp() override {
    sessions->changed = [this](const std::string& id, const std::string& text) { changes.emplace_back(id, text); };
    sessions->ready = [this](const std::string& id, const std::string& name) { readies.emplace_back(id, name); };
    sessions->steps.prepareMedia = [this](Record record, auto, auto) {
      // A test sets mediaFailure to make this step fail. Otherwise the step fills in what the
      // later steps read: the request document takes its media, internet media and source from the
      // record.
      if (mediaFailure) return failing(mediaFailure);
      record->media = kProfile;
      record->smartMedia = docs::smartMedia();
      record->source = source;
      return doneTask();
    };
    // Keeps each document for the tests to inspect. A session request is answered with a lease or
    // a busy reply, other commands with "pending".
    sessions->steps.control = [this](Record record, Json document, auto) {
      documents.push_back(document);
      if (document.value("command", "") == "requestSession") return answered(sessionReply(*record));
      return answered(Json{{"status", "pending"}});
    };
    // Observation and features finish at once, so the queue can fall quiet; the feature starts are
    // counted instead.
    sessions->steps.observe = [](Record, auto) { return doneTask(); };
    sessions->steps.startFeatures = [this](Record) {
      ++featureStarts;
      return doneTask();
    };
    // The account state the preflight looks for: connected, the peer listed, and a check made at
    // the current uptime, so its age is 0 s until a test changes it.
    client->publishStatusForTest(InternetStatus::connected);
    client->publishDevicesForTest({peer});
    sessions->uptime = [this] { return now; };
    client->setCheckedForTest(now);
  }
  void TearDown() override {
    // Shutting down lets go of the WebRTC and signaling doubles, which may end off the main queue.
    // The loop waits up to about 10 s for them, so the harness is not destroyed under a live one.
    sessions->shutdown();
    settle();
    for (int i = 0; i < 10'000 && (harness.liveSignals() != 0 || harness.livePeers() != 0); ++i)
      std::this_thread::sleep_for(1ms);
  }

  // A snapshot of this player's attempt towards `peer`.
  Json snapshot() const {
    // Starts from the shared snapshot and replaces what must agree with this fixture. Player id
    // and key, host id and key and the access id are compared at the start, so a test for a
    // refusal changes just one of them.
    Json value = smart::test::snapshotFor("player", false);
    Json& config = value["config"];
    config["player_native_id"] = kLocalID;
    config["player_fingerprint"] = identity->fingerprint();
    config["host_fingerprint"] = peer.fingerprint;
    config["host_native_id"] = "host-studio";
    config["access_request_id"] = kAccess;
    // The input scope belongs with a request for inputs: asking for 3 without it, or for 0 with
    // it, is refused by the control exchange.
    value["requested_scopes"] = Json::array({"audio", "input", "screen"});
    // Becomes the session's deadline, 90 s from the moment it is requested.
    config["remaining_ms"] = 90'000;
    value["rtc"] = docs::rtcIdentity();
    return value;
  }
  smart::test::ScriptedAttempt& scripted(Json value) {
    // Attempts are held through pointers, so the reference returned here stays valid when the
    // vector grows in a later call.
    auto& attempt = *attempts.emplace_back(std::make_unique<smart::test::ScriptedAttempt>(std::move(value)));
    // Both pairing questions are answered with true by default; a test replaces one reply to make
    // that check fail.
    attempt.reply("paired_verify", Json{{"ok", true}, {"value", true}});
    attempt.reply("paired_claim", Json{{"ok", true}, {"value", true}});
    return attempt;
  }
  void request(smart::test::ScriptedAttempt& attempt, int inputs = 3, std::optional<Json> intent = std::nullopt) {
    sessions->requestInternet(peer, attempt.attempt(), nullptr, client, identity, store, kLocalID,
                              PlayerStreamingPreferences{}, inputs, std::move(intent));
  }
  // A registered session whose attempt is `attempt`.
  Record started(smart::test::ScriptedAttempt& attempt, int inputs = 3, std::optional<Json> intent = std::nullopt) {
    request(attempt, inputs, std::move(intent));
    // Read right after the request, while the newest peer is still the one this session made.
    // Later events are emitted on this handle.
    peerHandle = harness.lastPeer();
    return sessions->context(kKey);
  }
  // The first "ready" of the internet session, and the preflight it runs.
  void preflight(const Record& record) {
    harness.emit(peerHandle, kReady);
    // Stops at whichever comes first: the request was submitted, a status text appeared, or the
    // record was removed. Submission comes before the host's reply is handled, so the settle that
    // follows lets the reply arrive.
    runUntil([&] { return record->requestSubmitted || !changes.empty() || !sessions->context(kKey); });
    settle();
  }
  Json sessionReply(const DesktopSessions::Context& record) const {
    // A busy reply carries no lease. The approved lease below echoes the record's client id, rtc
    // identity and media, so that it matches the request it answers.
    if (busy) return Json{{"product", "ZYL Stream Host"}, {"protocolVersion", 3}, {"desktopVersion", 3}, {"status", "busy"}};
    Json lease = docs::lease("approved", true);
    lease["clientRequestId"] = record.clientID;
    lease["rtc"] = docs::rtcIdentity();
    lease["internetMedia"] = docs::smartMedia();
    lease["inputDevices"] = 3;
    return lease;
  }
  // Uses the same source that the media step puts on the record, so this intent agrees with the
  // session unless a test changes one of them.
  Json intent(int inputs) const { return Json{{"id", kIntentID}, {"source", source}, {"input_devices", inputs}}; }
  std::shared_ptr<Outcome> offer(Json descriptor) {
    auto outcome = std::make_shared<Outcome>();
    // The offer is asynchronous because it may send the binding. This helper returns once it has
    // finished or failed, with the failure word in the outcome.
    running.push_back(capture(sessions->offerInternet(kAccess, std::move(descriptor)), outcome));
    runUntil([&] { return outcome->done; });
    return outcome;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> found;
    for (const auto& change : changes) found.push_back(change.second);
    return found;
  }
  bool told(const std::string& text) const {
    // Looks through the whole history for an exact text, so a message counts even if a later one
    // followed it.
    const auto all = texts();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  void runUntil(const std::function<bool()>& done) { test::runQueueUntil(queue, done, nullptr, {}, 20s); }
  void settle() { test::settleQueue(queue, 30); }
  static core::ZYLVideoFrame::Ptr frame() {
    return std::make_shared<const core::ZYLVideoFrame>(platform::PixelBuffer::create(platform::kPixelFormatBGRA, 16, 16),
                                                       1, false, 0, std::nullopt);
  }

  test::TempFolder folder;
  test::ScopedEnvironment config{"XDG_CONFIG_HOME", folder.path().string()};
  test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keychain").string()};
  // Attempts outlive the sessions that call them.
  std::vector<std::unique_ptr<smart::test::ScriptedAttempt>> attempts;
  platform::TestMainQueue queue;
  // Declared before sessions and so destroyed after it, because the sessions hold peers and
  // signals that belong to the harness.
  smart::test::InternetHarness harness;
  std::shared_ptr<core::ZYLDeviceIdentity> identity = std::make_shared<core::ZYLDeviceIdentity>(
      "com.zyl.test.player", platform::Keychain(folder.path() / "player-keys"));
  // Built after the two environment overrides above, so anything it reads from those variables
  // leads into the temporary folder.
  std::shared_ptr<core::ZYLTrustStore> store = core::ZYLTrustStore::create("com.zyl.test.player");
  // The fingerprint and the "host-studio" id here are the values snapshot repeats as the attempt's
  // host. A changed fingerprint has to be in place before the snapshot is built.
  InternetDevice peer{.id = "host-1",
                      .label = "Studio",
                      .platform = "linux",
                      .kind = "host",
                      .fingerprint = std::string(64, 'a'),
                      .internetEnabled = true,
                      .online = true,
                      .nativeCapabilities = InternetDevice::Capabilities{12, "host", "host-studio", {"libwebrtc"}, false}};
  // Inert: the test publishes what the account would.
  std::shared_ptr<InternetClient> client =
      InternetClient::create(InternetRole::player, platform::UserDefaults("player-internet-test"), {}, false);
  std::shared_ptr<DesktopSessions> sessions = DesktopSessions::create(28012);
  // The uptime the preflight reads: fixed, so refresh ages are exact.
  double now = 1000.0;
  // Feeds both the media step and intent(), so changing it after an intent was made produces a
  // source that no longer matches.
  Json source = docs::source();
  std::exception_ptr mediaFailure;
  bool busy = false;
  void* peerHandle = nullptr;
  int featureStarts = 0;
  std::vector<Json> documents;
  std::vector<Task<>> running;
  std::vector<std::pair<std::string, std::string>> changes;
  std::vector<std::pair<std::string, std::string>> readies;
};

TEST_F(PlayerInternetTest, AStartedAttemptRegistersItsTarget) {
  auto& attempt = scripted(snapshot());
  // The time is read on both sides of the request, because the deadline is computed somewhere in
  // between: it must lie from before + 90 s to after + 90 s.
  const auto before = platform::monotonicNow();
  const Record record = started(attempt, 3, intent(3));
  const auto after = platform::monotonicNow();
  ASSERT_NE(record, nullptr);
  const DesktopTarget& target = record->target;
  // An internet peer has no address, so the field stays empty, while the ports keep fixed values
  // although this route does not dial them. The status starts as "offline".
  EXPECT_EQ(target.computer,
            (PlayerComputer{kKey, "Studio", "Internet", "linux", "", true, ComputerOrigin::internet, std::nullopt,
                            std::nullopt, 48301, 48300, "offline"}));
  EXPECT_EQ(target.hostID, "host-studio");
  EXPECT_EQ(target.fingerprint, peer.fingerprint);
  // The access id serves as the epoch, which ties later pairing checks to this one access request.
  EXPECT_EQ(target.epoch, kAccess);
  EXPECT_EQ(target.localID, kLocalID);
  EXPECT_FALSE(target.localRecord);
  EXPECT_EQ(record->engine, host::ZYLStreamEngine::smart);
  EXPECT_EQ(record->requestedInputs, 3);
  EXPECT_EQ(record->requestedExtras, wire::kInputScope);
  EXPECT_EQ(record->internetIntent, intent(3));
  EXPECT_NE(record->internet, nullptr);
  EXPECT_NE(record->mailbox, nullptr);
  EXPECT_GE(record->deadline, before + 90s);
  EXPECT_LE(record->deadline, after + 90s);
  // Registering alone starts no checks; the preflight waits for the first "ready".
  EXPECT_FALSE(record->internetPreflight);
}

TEST_F(PlayerInternetTest, StartingRefusesAttemptsThatAreNotThisPlayersOrOutOfTime) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string word;
  };
  // Builds a change that replaces one config field and leaves the rest of the snapshot valid, so
  // the failure has a single cause.
  const auto config = [](const char* key, Json value) {
    return [key, value](Json& snapshot) { snapshot["config"][key] = value; };
  };
  // The first seven cases fail on identity, and a missing access request or config counts as that
  // too. The remaining time has a range: 0 and 120001 ms are refused, 120000 ms is accepted, and a
  // missing value is refused like one out of range.
  const std::vector<Case> cases{
      {"role host", config("role", "host"), "internet_player_identity"},
      {"another player id", config("player_native_id", "player-other"), "internet_player_identity"},
      {"another player key", config("player_fingerprint", std::string(64, 'e')), "internet_player_identity"},
      {"another host key", config("host_fingerprint", std::string(64, 'f')), "internet_player_identity"},
      {"another host id", config("host_native_id", "host-kitchen"), "internet_player_identity"},
      {"no access request", [](Json& s) { s["config"].erase("access_request_id"); }, "internet_player_identity"},
      {"no config", [](Json& s) { s.erase("config"); }, "internet_player_identity"},
      {"remaining 0", [](Json& s) { s["config"]["remaining_ms"] = 0; }, "invalid_request"},
      {"remaining 120001", [](Json& s) { s["config"]["remaining_ms"] = 120'001; }, "invalid_request"},
      {"no remaining", [](Json& s) { s["config"].erase("remaining_ms"); }, "invalid_request"},
      {"remaining 120000", [](Json& s) { s["config"]["remaining_ms"] = 120'000; }, "ok"},
      // The internet session cannot start without the route's response.
      {"no response", [](Json& s) { s.erase("response"); }, "internet_attempt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json value = snapshot();
    c.change(value);
    auto& attempt = scripted(value);
    const auto before = platform::monotonicNow();
    // The request throws directly and not through a task, so the word is known at once; "ok" means
    // that nothing was thrown.
    EXPECT_EQ(test::failureWord([&] { request(attempt); }), c.word);
    const Record record = sessions->context(kKey);
    EXPECT_EQ(record != nullptr, c.word == "ok");
    if (record) {
      EXPECT_GE(record->deadline, before + 120s);
      EXPECT_LE(record->deadline, platform::monotonicNow() + 120s);
      sessions->dispose(*record);
      sessions->shutdown();
      // A shutdown leaves the sessions quitting, and in that state a request is refused as in the
      // last case of this test. The flag is cleared so the next case can start.
      sessions->quitting = false;
    }
    // A refused attempt must leave no half-registered record, or its key would block the next
    // request.
    EXPECT_EQ(sessions->count(), 0u);
  }

  // A peer without native capabilities cannot be the attempt's host.
  InternetDevice bare = peer;
  bare.nativeCapabilities.reset();
  EXPECT_EQ(test::failureWord([&] {
              sessions->requestInternet(bare, scripted(snapshot()).attempt(), nullptr, client, identity, store,
                                        kLocalID, PlayerStreamingPreferences{}, 3, std::nullopt);
            }),
            "internet_player_identity");
  // While quitting, even a fully valid attempt is refused, with the same word as a wrong identity.
  sessions->quitting = true;
  EXPECT_EQ(test::failureWord([&] { request(scripted(snapshot())); }), "internet_player_identity");
  EXPECT_EQ(sessions->count(), 0u);
}

TEST_F(PlayerInternetTest, ASecondRequestForTheSamePeerLeavesTheFirstAlone) {
  const Record first = started(scripted(snapshot()));
  ASSERT_NE(first, nullptr);
  auto& second = scripted(snapshot());
  EXPECT_EQ(test::failureWord([&] { request(second); }), "internet_player_identity");
  EXPECT_EQ(sessions->context(kKey), first);
  EXPECT_FALSE(first->closing);
  // The second attempt was not asked for its snapshot, so the refusal comes from the key already
  // in use, before the attempt is touched.
  EXPECT_EQ(second.count("snapshot"), 0u);
}

TEST_F(PlayerInternetTest, TheAuthorityIsTheAttemptsLiveSnapshot) {
  auto& attempt = scripted(snapshot());
  const Record record = started(attempt);
  ASSERT_NE(record, nullptr);
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string word;
  };
  // Replaces the snapshot reply after the session has started. A null value removes the field,
  // which separates a missing "live" from a false one.
  const auto live = [&](Json value) {
    return [&attempt, this, value] {
      Json changed = snapshot();
      if (value.is_null()) {
        changed.erase("live");
      } else {
        changed["live"] = value;
      }
      attempt.reply("snapshot", Json{{"ok", true}, {"value", changed}});
    };
  };
  // Just the boolean true counts as live. The text "true", a missing field and a snapshot that is
  // no object are refused alike, while a failing call passes on its own word.
  const std::vector<Case> cases{
      {"live", live(true), "ok"},
      {"not live", live(false), "internet_permission"},
      {"live as text", live("true"), "internet_permission"},
      {"no live", live(Json()), "internet_permission"},
      {"not an object", [&] { attempt.reply("snapshot", Json{{"ok", true}, {"value", true}}); }, "internet_permission"},
      {"the call fails", [&] { attempt.fail("snapshot", "attempt_closed"); }, "attempt_closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    // The check asks the attempt anew on each call, so an authority that ends during the session
    // is noticed.
    EXPECT_EQ(test::failureWord([&] { record->target.check(); }), c.word);
  }
}

TEST_F(PlayerInternetTest, TheFirstReadyRunsThePreflightAndSubmitsTheRequest) {
  auto& attempt = scripted(snapshot());
  const Record record = started(attempt, 3, intent(3));
  preflight(record);
  // A connection can report "ready" again, for example after recovering. The second event must not
  // send another request, which the document count below proves.
  harness.emit(peerHandle, kReady);
  settle();

  ASSERT_EQ(documents.size(), 1u) << "a second ready starts no second preflight";
  const Json& document = documents.front();
  EXPECT_EQ(document.at("command"), "requestSession");
  EXPECT_EQ(document.at("receiverName"), "ZYL Stream Player Linux");
  EXPECT_EQ(document.at("clientRequestId"), record->clientID);
  EXPECT_EQ(document.at("sourceId"), "default");
  EXPECT_EQ(document.at("sourceGeneration"), docs::kGeneration);
  EXPECT_EQ(document.at("scopes"), docs::scopes(true, true, true));
  EXPECT_EQ(document.at("media"), kProfile.json());
  EXPECT_EQ(document.at("rtc"), docs::rtcIdentity());
  EXPECT_EQ(document.at("internetMedia"), docs::smartMedia());
  EXPECT_EQ(document.at("inputDevices"), 3);
  EXPECT_EQ(document.at("streamIntentId"), kIntentID);
  // The checks ran first, identity and pairing against the listed device.
  EXPECT_EQ(attempt.count("paired_verify"), 1u);
  EXPECT_EQ(attempt.count("paired_claim"), 1u);
  // The log also holds other commands, so the loop picks out the pairing check. The selected and
  // the paired device are both the listed peer, and the TLS key is its fingerprint.
  for (const auto& command : attempt.commands()) {
    if (command.at("op") != "paired_verify") continue;
    EXPECT_EQ(command.at("selected"), peer.json());
    EXPECT_EQ(command.at("paired"), peer.json());
    EXPECT_EQ(command.at("tls_key"), peer.fingerprint);
    EXPECT_EQ(command.at("attempt"), record->clientID);
    EXPECT_EQ(command.at("epoch"), kAccess);
  }
  // The host approved: the lease is held, but no descriptor yet.
  EXPECT_TRUE(record->grant);
  EXPECT_EQ(record->sessionID, docs::kSessionId);
  // Attesting needs the broker's descriptor as well as the lease, and no offer has come yet.
  EXPECT_EQ(attempt.count("attest"), 0u);
  EXPECT_TRUE(told("Menghubungkan"));
  EXPECT_FALSE(told(kDisconnected));
}

TEST_F(PlayerInternetTest, PreflightFailuresEndOrFailTheSession) {
  struct Case {
    const char* name;
    // The changes capture neither the test nor the attempt and receive both as arguments. They run
    // after the session has started but before "ready", so they alter what the preflight sees and
    // not what the start checks.
    std::function<void(PlayerInternetTest&, smart::test::ScriptedAttempt&)> change;
    int inputs;
    std::optional<Json> intent;
    std::string text;  // empty: the request is submitted
    bool removed;
  };
  using T = PlayerInternetTest;
  using A = smart::test::ScriptedAttempt;
  const auto nothing = [](T&, A&) {};
  // Sets the last successful account check to a given age. At 44.9 s it still counts and at 45 s
  // it does not, so the age must be below 45 s; a fixed uptime keeps this edge exact.
  const auto checkedAgo = [](double seconds) {
    return [seconds](T& t, A&) { t.client->setCheckedForTest(t.now - seconds); };
  };
  const std::string limit = host::ZYLHostRoleText::localizedCopy("video_bitrate_profile_limit");
  // Builds the expected text by putting 20 in place of the three characters "{n}", the same limit
  // that the bitrate failure carries.
  const std::string capped = limit.substr(0, limit.find("{n}")) + "20" + limit.substr(limit.find("{n}") + 3);
  // Two kinds of ending are covered. Most failures show the disconnected text and leave the record
  // registered. The bitrate cap and a busy host have texts of their own and remove the record.
  const std::vector<Case> cases{
      {"healthy 44.9 s ago", checkedAgo(44.9), 3, std::nullopt, "", false},
      {"healthy 45 s ago", checkedAgo(45), 3, std::nullopt, kDisconnected, false},
      {"never healthy", [](T& t, A&) { t.client->setCheckedForTest(std::nullopt); }, 3, std::nullopt, kDisconnected, false},
      {"not connected",
       [](T& t, A&) { t.client->publishStatusForTest(InternetStatus::connecting); },
       3, std::nullopt, kDisconnected, false},
      {"peer not listed",
       [](T& t, A&) { t.client->publishDevicesForTest({}); }, 3,
       std::nullopt, kDisconnected, false},
      {"pairing not verified", [](T&, A& a) { a.reply("paired_verify", Json{{"ok", true}, {"value", false}}); }, 3,
       std::nullopt, kDisconnected, false},
      {"pairing not claimed", [](T&, A& a) { a.reply("paired_claim", Json{{"ok", true}, {"value", "yes"}}); }, 3,
       std::nullopt, kDisconnected, false},
      {"no rtc identity",
       [](T& t, A& a) {
         Json value = t.snapshot();
         value.erase("rtc");
         a.reply("snapshot", Json{{"ok", true}, {"value", value}});
       },
       3, std::nullopt, kDisconnected, false},
      {"intent with other inputs", nothing, 3, Json{{"source", docs::source()}, {"input_devices", 1}}, kDisconnected,
       false},
      {"intent with inputs as text", nothing, 3, Json{{"source", docs::source()}, {"input_devices", "3"}},
       kDisconnected, false},
      {"intent with another source", [](T& t, A&) { t.source["name"] = "Layar 2"; }, 3,
       Json{{"source", docs::source()}, {"input_devices", 3}}, kDisconnected, false},
      {"empty intent", nothing, 3, Json::object(), kDisconnected, false},
      {"no media", [](T& t, A&) { t.mediaFailure = std::make_exception_ptr(DesktopRequestFailure::noProfile()); }, 3,
       std::nullopt, kDisconnected, false},
      {"bitrate cap", [](T& t, A&) { t.mediaFailure = std::make_exception_ptr(MediaError::bitrateLimit(20)); }, 3,
       std::nullopt, capped, true},
      {"busy host", [](T& t, A&) { t.busy = true; }, 3, std::nullopt, "Host sibuk", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    changes.clear();
    documents.clear();
    busy = false;
    mediaFailure = nullptr;
    source = docs::source();
    // Run again for each case, because a case may have changed the account status, the listed
    // devices or the check time.
    SetUp();
    auto& attempt = scripted(snapshot());
    const Record record = started(attempt, c.inputs, c.intent);
    ASSERT_NE(record, nullptr);
    // The intent cases leave the attempt alone and differ in their intent. Asked for 3 inputs, an
    // intent with 1 fails, and so does the text "3", since the type is compared as well.
    c.change(*this, attempt);
    preflight(record);
    if (c.text.empty()) {
      EXPECT_TRUE(record->requestSubmitted);
      EXPECT_FALSE(told(kDisconnected));
    } else {
      // The refusal may come from a thread of the session's own, after the
      // queue fell quiet.
      runUntil([&] { return told(c.text); });
      EXPECT_TRUE(told(c.text)) << (texts().empty() ? "" : texts().back());
    }
    // Whether the record is still registered tells a failed session, which can still show its
    // state, from one that was removed.
    EXPECT_EQ(sessions->context(kKey) == nullptr, c.removed);
    sessions->shutdown();
    sessions->quitting = false;
    settle();
  }
}

// Inputs asked for must match whether the access request's scopes hold
// input: the control exchange's own check refuses the document.
TEST_F(PlayerInternetTest, InputsAgainstTheScopesFailTheControlCheck) {
  // Clearing the scripted step lets the session's own control exchange run, with its check of the
  // document.
  sessions->steps.control = nullptr;
  struct Case {
    const char* name;
    Json scopes;
    int inputs;
  };
  // The mismatch is tried in both directions: 3 inputs without the input scope, and the input
  // scope with 0 inputs.
  const std::vector<Case> cases{
      {"inputs without the input scope", Json::array({"audio", "screen"}), 3},
      {"no inputs with the input scope", Json::array({"audio", "input", "screen"}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    changes.clear();
    Json value = snapshot();
    value["requested_scopes"] = c.scopes;
    const Record record = started(scripted(value), c.inputs);
    ASSERT_NE(record, nullptr);
    preflight(record);
    // The preflight itself does not catch the mismatch. The request counts as submitted, and the
    // failure comes after that from the exchange.
    EXPECT_TRUE(record->requestSubmitted);
    // The control exchange's check runs off the main queue.
    runUntil([&] { return told(kDisconnected); });
    EXPECT_FALSE(record->grant);
    sessions->shutdown();
    sessions->quitting = false;
    settle();
  }
}

TEST_F(PlayerInternetTest, TheBindingGoesOutOnceLeaseAndOfferAreIn) {
  auto& attempt = scripted(snapshot());
  // With no session registered for this access id, an offer has nowhere to go and is refused.
  EXPECT_EQ(test::failureWord([&] { sessions->offerInternet(kAccess, Json{{"binding", 1}}); }), "attempt_not_found");
  const Record record = started(attempt);
  // Before the approval the offer is only kept.
  EXPECT_EQ(offer(Json{{"binding", 1}})->word, "ok");
  EXPECT_EQ(record->descriptor, (Json{{"binding", 1}}));
  EXPECT_EQ(attempt.count("attest"), 0u);
  // An offer alone gives no right to bind: the lease is still missing.
  EXPECT_EQ(test::failureWord([&] { sessions->bindInternet(kAccess, Json::object()); }), "internet_permission");

  preflight(record);
  // The approval finds the descriptor already kept, so the binding goes out without a second
  // offer.
  runUntil([&] { return record->bindingRequested; });
  EXPECT_EQ(attempt.count("attest"), 1u);
  EXPECT_EQ(attempt.count("activate"), 1u);
  const auto commands = attempt.commands();
  for (const auto& command : commands) {
    // What is attested is the lease as the record holds it, with the media and the descriptor.
    // Activation then repeats the same descriptor.
    if (command.at("op") == "attest") {
      EXPECT_EQ(command.at("grant"), *record->grant);
      EXPECT_EQ(command.at("media"), docs::smartMedia());
      EXPECT_EQ(command.at("descriptor"), (Json{{"binding", 1}}));
    }
    if (command.at("op") == "activate") {
      EXPECT_EQ(command.at("descriptor"), (Json{{"binding", 1}}));
    }
  }
  // Both commands were sent once, so activation being the last one also proves that attesting came
  // before it.
  ASSERT_EQ(commands.back().at("op"), "activate");

  // A later offer replaces the descriptor and sends nothing.
  EXPECT_EQ(offer(Json{{"binding", 2}})->word, "ok");
  EXPECT_EQ(record->descriptor, (Json{{"binding", 2}}));
  EXPECT_EQ(attempt.count("attest"), 1u);
  EXPECT_EQ(attempt.count("activate"), 1u);
  EXPECT_FALSE(told(kDisconnected));
}

TEST_F(PlayerInternetTest, AFailedBindingIsTriedAgainByTheNextOffer) {
  auto& attempt = scripted(snapshot());
  const Record record = started(attempt);
  preflight(record);
  ASSERT_TRUE(record->grant);
  attempt.fail("activate", "attempt_closed");
  // The lease is already in, so this offer sends the binding itself and the failure of "activate"
  // reaches its caller.
  EXPECT_EQ(offer(Json{{"binding", 1}})->word, "attempt_closed");
  EXPECT_FALSE(record->bindingRequested);
  // Both flags must be down after the failure. If one stayed up, the next offer would take the
  // binding for sent or still on its way.
  EXPECT_FALSE(record->bindingSending);
  attempt.reply("activate", Json{{"ok", true}, {"value", Json::object()}});
  EXPECT_EQ(offer(Json{{"binding", 1}})->word, "ok");
  EXPECT_TRUE(record->bindingRequested);
  // The second try starts again with attesting and does not resume at activation, so both counts
  // reach 2.
  EXPECT_EQ(attempt.count("attest"), 2u);
  EXPECT_EQ(attempt.count("activate"), 2u);

  // Binding checks the lease again and binds once.
  EXPECT_EQ(test::failureWord([&] { sessions->bindInternet("another-access", Json::object()); }), "internet_permission");
  // Kept so the lease can be put back after this check: 7 inputs go beyond the 3 that were
  // requested, so the altered lease must fail.
  const Json grant = *record->grant;
  (*record->grant)["inputDevices"] = 7;
  EXPECT_NE(test::failureWord([&] { sessions->bindInternet(kAccess, Json::object()); }), "ok");
  EXPECT_FALSE(record->rtcBound);
  record->grant = grant;
  // The lease is valid again here, but the attempt is no longer live, and that alone stops the
  // binding.
  attempt.reply("snapshot", Json{{"ok", true}, {"value", [&] {
                                   Json value = snapshot();
                                   value["live"] = false;
                                   return value;
                                 }()}});
  EXPECT_EQ(test::failureWord([&] { sessions->bindInternet(kAccess, Json::object()); }), "internet_permission");
  EXPECT_FALSE(record->rtcBound);

  // Everything in place, the transcript reaches the WebRTC session, whose
  // own check refuses this one: nothing is bound.
  attempt.reply("snapshot", Json{{"ok", true}, {"value", snapshot()}});
  const std::string word = test::failureWord([&] { sessions->bindInternet(kAccess, Json{{"transcript", 1}}); });
  // The word must be neither success nor the permission refusal, which shows that the call got
  // past the earlier checks.
  EXPECT_NE(word, "ok");
  EXPECT_NE(word, "internet_permission");
  EXPECT_FALSE(record->rtcBound);
}

TEST_F(PlayerInternetTest, AnActiveThatOvertakesTheSendsCompletionBinds) {
  auto& attempt = scripted(snapshot());
  const Record record = started(attempt);
  preflight(record);
  ASSERT_TRUE(record->grant);
  // "activate" went out and the broker said "active" before the send's
  // completion reached the main queue.
  record->bindingSending = true;
  // bindingRequested is still false at this point, so the send in progress has to be enough to let
  // the call through. The transcript itself is not acceptable, so the test looks only at which
  // check refuses it.
  const std::string word = test::failureWord([&] { sessions->bindInternet(kAccess, Json{{"transcript", 1}}); });
  EXPECT_NE(word, "internet_permission") << "refused before the session's own check";
  record->bindingSending = false;
}

TEST_F(PlayerInternetTest, AnActiveForAnEndingSessionIsACancellation) {
  auto& attempt = scripted(snapshot());
  const Record record = started(attempt);
  preflight(record);
  ASSERT_TRUE(record->grant);
  // Marks the binding as sent, so the refusals below come from the ending state and not from a
  // missing request.
  record->bindingRequested = true;
  record->closing = true;
  // Closing and a started cancellation are tried one at a time, because either must be enough.
  // Both flags are put back so the teardown meets an ordinary session.
  EXPECT_EQ(test::failureWord([&] { sessions->bindInternet(kAccess, Json{{"transcript", 1}}); }), "cancelled");
  record->closing = false;
  record->cancelStarted = true;
  EXPECT_EQ(test::failureWord([&] { sessions->bindInternet(kAccess, Json{{"transcript", 1}}); }), "cancelled");
  record->cancelStarted = false;
  EXPECT_FALSE(record->rtcBound);
}

TEST_F(PlayerInternetTest, TheStopCrossesTheSessionBeforeItIsFenced) {
  auto& attempt = scripted(snapshot());
  const Record record = started(attempt);
  preflight(record);
  ASSERT_EQ(record->sessionID, docs::kSessionId);
  // The stop goes out over the internet session itself: fencing it first
  // would end the session before the host hears the stop.
  std::optional<std::size_t> fencedBeforeStop;
  // Replaced after the preflight, so the approval still came from the usual script. It notes how
  // many fences the attempt had seen at the moment the stop was sent.
  sessions->steps.control = [&](Record, Json document, auto) {
    if (document.value("command", "") == "stopSession") fencedBeforeStop = attempt.count("fence");
    return answered(Json{{"status", "pending"}});
  };
  sessions->stop(kKey);
  runUntil([&] { return fencedBeforeStop.has_value(); });
  ASSERT_TRUE(fencedBeforeStop.has_value()) << "no stop was sent";
  EXPECT_EQ(*fencedBeforeStop, 0u);
  // The fence has to follow once the stop has been answered; its absence before the stop is not
  // enough.
  runUntil([&] { return attempt.count("fence") != 0; });
  EXPECT_NE(attempt.count("fence"), 0u) << "fenced once the host answered";
}

TEST_F(PlayerInternetTest, EventsOfTheInternetSession) {
  // "recovering" releases input and keeps the session.
  auto& attempt = scripted(snapshot());
  const Record record = started(attempt);
  // Waits for a status text of some kind and then checks that it is not the disconnected one and
  // that the session still accepts callbacks.
  harness.emit(peerHandle, R"({"event":"recovering"})");
  runUntil([&] { return !changes.empty(); });
  EXPECT_EQ(sessions->context(kKey), record);
  EXPECT_TRUE(record->acceptsCallbacks);
  EXPECT_FALSE(told(kDisconnected));

  // "media_ended" fails it, unless it is stopping.
  harness.emit(peerHandle, R"({"event":"media_ended"})");
  runUntil([&] { return told(kDisconnected); });
  EXPECT_EQ(sessions->context(kKey), record) << "a failed record stays registered";
  // The failed record still holds the key, so it is cleared away before the second session can be
  // requested.
  sessions->shutdown();
  sessions->quitting = false;
  settle();

  changes.clear();
  const Record stopping = started(scripted(snapshot()));
  // Set before the event, because the end of media is expected while a stop is under way and must
  // not be shown as a lost connection.
  stopping->stopping = true;
  harness.emit(peerHandle, R"({"event":"media_ended"})");
  settle();
  // Shows that nothing happens, so there is no condition to wait for. The pause gives an event
  // delivered from another thread time to reach the queue, and the second settle runs it.
  std::this_thread::sleep_for(50ms);
  settle();
  EXPECT_FALSE(told(kDisconnected));
}

TEST_F(PlayerInternetTest, TheEndOfTheAccessRequest) {
  struct Case {
    const char* name;
    std::function<void(DesktopSessions::Context&)> change;
    bool told;
    bool closed;
  };
  // A final status of "stopped" or "revoked" means the end was handled already, so there is
  // neither a text nor a close. While stopping, the attempt is closed without a text. Other
  // statuses, or none, do both.
  const std::vector<Case> cases{
      {"without a status", [](auto&) {}, true, true},
      {"after stopped", [](auto& r) { r.terminalStatus = "stopped"; }, false, false},
      {"after revoked", [](auto& r) { r.terminalStatus = "revoked"; }, false, false},
      {"after another status", [](auto& r) { r.terminalStatus = "approved"; }, true, true},
      {"while stopping", [](auto& r) { r.stopping = true; }, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    changes.clear();
    auto& attempt = scripted(snapshot());
    const Record record = started(attempt);
    c.change(*record);
    // An ending for another access id must leave this session alone; the single close expected
    // below belongs to the second call.
    sessions->internetEnded("another-access");
    sessions->internetEnded(kAccess);
    settle();
    EXPECT_EQ(told(kDisconnected), c.told);
    // Counted before the shutdown that follows, which could close the attempt as well.
    EXPECT_EQ(attempt.count("close") == 1, c.closed);
    sessions->shutdown();
    sessions->quitting = false;
    settle();
  }
}

TEST_F(PlayerInternetTest, FramesShowOnlyWhileTheAttemptIsPermitted) {
  auto& attempt = scripted(snapshot());
  const Record record = started(attempt);
  preflight(record);
  source.erase("name");
  // Without a name in the source, the ready callback is expected to report "Display".
  record->source.erase("name");
  attempt.setPermitted(false);
  // Without permission the frame is dropped: it does not activate the session, report it as ready
  // or reach the presentation.
  record->mailbox->offer(frame());
  settle();
  EXPECT_TRUE(readies.empty());
  EXPECT_FALSE(record->active);
  EXPECT_EQ(record->presentation->frame.current(), nullptr);

  // Changes one condition at a time. The attempt is now permitted, but a paused session still does
  // not become active from a frame.
  record->paused = true;
  attempt.setPermitted(true);
  record->mailbox->offer(frame());
  settle();
  EXPECT_FALSE(record->active);

  record->paused = false;
  record->mailbox->offer(frame());
  settle();
  EXPECT_TRUE(record->active);
  // Three frames were offered, but one ready report and one feature start came of them, both from
  // the frame that was let through.
  EXPECT_EQ(readies, (std::vector<std::pair<std::string, std::string>>{{kKey, "Display"}}));
  EXPECT_EQ(*record->presentation->mediaSummary.current(), "ZYL Smart Engine · " + kProfile.summary());
  EXPECT_EQ(featureStarts, 1);
  EXPECT_TRUE(record->lastFrame);
}

// The whole road over the WebRTC double's loopback: the player's internet
// session pairs with a host session, the preflight's request crosses a
// pinned TLS "control" stream to the host, and the host's lease comes back.
TEST_F(PlayerInternetTest, TheRequestCrossesAPinnedControlStreamToTheHost) {
  const auto& hostIdentity = test::smart::sharedIdentity(test::smart::IdentityKind::device, 1);
  // Has to come before snapshot(), which copies the fingerprint. The device list is published
  // again so the preflight compares the attempt with the same key.
  peer.fingerprint = hostIdentity.fingerprint;
  client->publishDevicesForTest({peer});
  // Uses the session's real control exchange, so the request really goes through a stream and a
  // TLS handshake.
  sessions->steps.control = nullptr;
  auto& attempt = scripted(snapshot());
  const Record record = started(attempt, 3, intent(3));
  ASSERT_NE(record, nullptr);
  // The double names a peer by its address as a number, which is put into the session description
  // below.
  const auto playerPeer = reinterpret_cast<std::uintptr_t>(peerHandle);

  smart::test::Recorder hostEvents;
  smart::test::SessionHarness::Options options;
  options.config = smart::test::localConfig("host");
  const auto hostSession = harness.make(hostEvents, options);
  const auto hostPeer = reinterpret_cast<std::uintptr_t>(harness.lastPeer());

  // The host answers one request on the first stream the player opens.
  Json received;
  std::thread host([&] {
    // Waits up to about 10 s for a stream. If none comes the thread returns, so the join at the
    // end cannot hang.
    for (int i = 0; i < 10'000 && hostEvents.streams().empty(); ++i) std::this_thread::sleep_for(1ms);
    if (hostEvents.streams().empty()) return;
    try {
      // The host end demands the player's fingerprint, while the player checks the host's against
      // the target, so both keys are pinned.
      smart::ZYLSmartTLSChannel channel(hostEvents.streams().front(), hostIdentity.identity, identity->fingerprint(),
                                        true, "player", smart::ZYLSmartFence::make());
      channel.start();
      received = smart::ZYLSmartControl::line(channel, smart::ZYLSmartControl::kLargestRequest);
      Json lease = docs::lease("approved", true);
      // Takes the client id from the request that arrived, so the lease fits the session only if
      // the request came through whole.
      lease["clientRequestId"] = received.at("clientRequestId");
      lease["rtc"] = docs::rtcIdentity();
      lease["internetMedia"] = docs::smartMedia();
      lease["inputDevices"] = 3;
      const std::string line = wire::encode(lease, wire::limit) + "\n";
      channel.send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    } catch (...) {
    }
  });
  // Joins on each way out of the test, including an early return from a failed assertion.
  // Destroying a thread that is still joinable would end the whole process. Being declared last,
  // it joins before the values used by the thread are gone.
  struct Joined {
    std::thread& thread;
    ~Joined() { thread.join(); }
  } joined{host};

  // The player offers and the host answers: the double pairs the two peers
  // and both become ready.
  const std::string prefix = "v=0 fake-peer ";
  record->internet->runtime()->offer(false);
  // Each side is given the description that names the other's peer, the offer with the player's
  // and the answer with the host's, both for negotiation epoch 1.
  hostSession->signal(Json{
      {"event", "description"}, {"type", "offer"}, {"sdp", prefix + std::to_string(playerPeer)}, {"negotiation_epoch", 1}});
  record->internet->runtime()->signal(Json{
      {"event", "description"}, {"type", "answer"}, {"sdp", prefix + std::to_string(hostPeer)}, {"negotiation_epoch", 1}});
  runUntil([&] { return record->grant.has_value() || !changes.empty(); });
  ASSERT_TRUE(record->grant) << testing::PrintToString(texts());
  // Safe to read before the join: the lease came from the host thread, which fills received before
  // it sends the reply.
  EXPECT_EQ(received.at("command"), "requestSession");
  EXPECT_EQ(received.at("clientRequestId"), record->clientID);
  EXPECT_EQ(received.at("internetMedia"), docs::smartMedia());
  EXPECT_EQ(received.at("inputDevices"), 3);
  EXPECT_EQ(received.at("streamIntentId"), kIntentID);
  EXPECT_EQ(record->sessionID, docs::kSessionId);
  // The granted mask is taken over from the lease, which here grants the full 3 that were asked
  // for.
  EXPECT_EQ(record->grantedInputs, 3);
  EXPECT_TRUE(told("Menghubungkan"));

  // The offer then completes the binding at the attempt.
  EXPECT_EQ(offer(Json{{"binding", 1}})->word, "ok");
  EXPECT_TRUE(record->bindingRequested);
  EXPECT_EQ(attempt.count("activate"), 1u);
  // Closed before the local recorder that takes its events goes out of scope.
  hostSession->close();
}

}  // namespace
}  // namespace zyl::player
