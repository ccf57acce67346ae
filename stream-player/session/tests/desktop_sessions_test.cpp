/*
 * Runs DesktopSessions on a main queue that the tests pump by hand, with the media, listener,
 * control, status and engine steps replaced by scripted ones. A request goes through the media
 * step, which fills the record from the script, and then the control exchange, whose document is
 * kept in `sent`; its reply or failure decides what the callbacks report. The callbacks append to
 * vectors that the tests compare as a whole, so a surplus report fails as surely as a missing one.
 * Work moves when settle() runs the queue, which lets a test look at a record between the request
 * and its outcome. Roads left running must be disposed and settled before the manager is replaced.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-player/records/desktop_request_failure.hpp"
#include "stream-player/records/media_error.hpp"
#include "stream-player/records/tests/support/player_pair.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "tests/support/scoped_environment.hpp"

namespace zyl::player {
namespace {

using Context = DesktopSessions::Context;
using Engine = host::ZYLStreamEngine;
using Json = platform::Json;
using Record = DesktopSessions::Record;
template <class T = void>
using Task = platform::MainTask<T>;

// Set as the source's generation and expected back as sourceGeneration in the session request.
const std::string kGeneration = test::hex32('7');
// The scripted media step ignores this profile and writes its own, which is why the request asks
// for "auto" but the sent document says "h264".
const smart::DesktopMediaProfile kRequested(1920, 1080, 60, 20, "normal", "auto");
const std::string kInvalidHost(DesktopRequestFailure::invalidHost().rawValue());
// Expected when the exchange breaks, or its reply is neither pending nor approved, after the
// request was submitted: the host may already have acted on it.
const std::string kUnknown = "Status belum diketahui";
const std::string kSmartMediaID =
    "Pengaturan media ini belum tersedia pada ZYL Smart Engine. Ubah pengaturan media atau pilih ZYL Native Engine "
    "di Host.";
const std::string kSmartMediaEN =
    "These media settings are not available with ZYL Smart Engine yet. Change the media settings or select ZYL "
    "Native Engine on the Host.";

Json pendingReply() { return Json{{"status", "pending"}, {"requestId", test::hex32('3')}}; }
Json busyReply() {
  return Json{{"product", "ZYL Stream Host"}, {"protocolVersion", 3}, {"desktopVersion", 3}, {"status", "busy"}};
}

// What the host and the road's neighbouring steps do, per test.
struct Script {
  Engine engine = Engine::native;
  Json source = Json{{"id", "default"}, {"generation", kGeneration}, {"name", "Layar kerja"}};
  bool windowsSignIn = false;
  std::uint16_t availableExtras = 4;
  bool gamepad = false;
  // Reaches the request unchanged as smartMedia. A null value leaves the record without a
  // selection, which is how the missing profile is tested.
  Json smartMedia = Json{{"codec", "h264"}, {"fps", 60}};
  // Thrown before the media step writes anything, so the record then still lacks its engine and
  // source.
  std::exception_ptr mediaFailure;
  std::exception_ptr controlFailure;  // thrown by the control exchange
  Json reply = pendingReply();
  bool holdControl = false;  // the exchange waits for `controlAnswer`
};

class DesktopSessionsTest : public testing::Test {
 public:
  void SetUp() override {
    // Chosen before a request is made, because the expected texts are Indonesian unless a test
    // switches the language.
    host::HostLocalization::select(host::HostLanguagePreference::indonesian);
    install();
  }

  // The callbacks and the scripted steps on `sessions`.
  void install() {
    // The callbacks and steps belong to one manager object, so a test that creates another has to
    // call install() again before it can script it.
    sessions->changed = [this](const std::string& id, const std::string& text) { changes.emplace_back(id, text); };
    sessions->ready = [this](const std::string& id, const std::string& name) { readies.emplace_back(id, name); };
    // The text and its retry are stored together, so both vectors have the same length and a
    // stored retry belongs to the alert at its index.
    sessions->smartPreflightFailed = [this](const std::string& text, std::function<void()> retry) {
      alerts.push_back(text);
      retries.push_back(std::move(retry));
    };
    auto& steps = sessions->steps;
    // Taken when the request carries streaming preferences, as ask() does; a request with
    // std::nullopt goes through snapshotMedia below. Both end in the same scripted media().
    steps.prepareMedia = [this](Record record, PlayerStreamingPreferences preferences,
                                std::optional<host::ZYLLocalPending> intent) {
      prepared.push_back({preferences, intent.has_value()});
      return media(this, std::move(record));
    };
    steps.snapshotMedia = [this](Record record, smart::DesktopMediaProfile, auto) {
      return media(this, std::move(record));
    };
    steps.startLocal = [this](auto, auto, auto) {
      ++listenerStarts;
      return finished();
    };
    steps.control = [this](Record, Json document, auto) {
      // Recorded before the exchange begins, so a request counts as sent even while its answer is
      // held back.
      sent.push_back(document);
      return exchange(this);
    };
    // Stands in for reading the status. A pending reply leaves a request ID and no session ID; an
    // approved one adds the session ID, and for the smart engine an empty grant object.
    steps.acceptStatus = [](Context& record, const Json& reply) {
      record.requestID = reply.value("requestId", "");
      if (reply.value("status", "") == "approved") {
        record.sessionID = test::hex32('4');
        if (record.engine == Engine::smart) record.grant = Json::object();
      }
    };
    steps.startSmart = [this](Record) {
      ++smartStarts;
      return finished();
    };
    // The task waits on `observing`, which no test gives, so an accepted session stays registered
    // until it is disposed.
    steps.observe = [this](Record, auto) { return followed(observing); };
  }

  // AdmissionTable also calls this by hand after each case. The second run is harmless, as `seen`
  // is empty by then and settle() merely finds a quiet queue.
  void TearDown() override {
    // Roads still following their sessions end with their records.
    for (const auto& weak : seen) {
      // A record that was already released has nothing left to end, so a failed lock is skipped.
      if (auto record = weak.lock()) sessions->dispose(*record);
    }
    // Disposal cancels the roads, but they unwind on the queue; it has to run while the fixture
    // they point to still exists.
    settle();
    seen.clear();
  }

  // A static coroutine gets the fixture pointer and the record as parameters, which live in its
  // own frame. A coroutine lambda would reach its captures through the closure object, which may
  // be gone when it resumes.
  static Task<> media(DesktopSessionsTest* test, Record record) {
    // Noted before the scripted failure, so TearDown also knows the records whose media step
    // threw.
    test->seen.push_back(record);
    const Script& script = test->script;
    if (script.mediaFailure) std::rethrow_exception(script.mediaFailure);
    record->engine = script.engine;
    record->source = script.source;
    record->windowsSignIn = script.windowsSignIn;
    record->media = smart::DesktopMediaProfile(1920, 1080, 60, 20, "normal", "h264");
    record->availableExtras = script.availableExtras;
    record->gamepadAvailable = script.gamepad;
    if (script.engine == Engine::smart && !script.smartMedia.is_null()) record->smartMedia = script.smartMedia;
    co_return;
  }
  static Task<> finished() { co_return; }
  static Task<Json> exchange(DesktopSessionsTest* test) {
    Json reply = test->script.reply;
    if (test->script.holdControl) reply = co_await test->controlAnswer;
    // Read after the wait, so a test can choose the failure while the exchange is held.
    // AReplacedRecordNeverReportsAgain relies on this to fail the first road and not the second.
    if (test->script.controlFailure) std::rethrow_exception(test->script.controlFailure);
    co_return reply;
  }
  static Task<> followed(platform::OneShot<bool> until) { co_await until; }

  // Queues the request without running the queue. The record is registered at once, so a test can
  // take a weak pointer to it before a failing road releases it.
  void ask(const DesktopTarget& target, std::optional<host::ZYLLocalPending> intent = std::nullopt) {
    sessions->request(target, kRequested, PlayerStreamingPreferences{}, std::move(intent));
  }
  // The request, run as far as it goes.
  void run(const DesktopTarget& target, std::optional<host::ZYLLocalPending> intent = std::nullopt) {
    ask(target, std::move(intent));
    settle();
  }
  // Runs the main queue until it has stayed empty for 100 ms: the target
  // check comes back from the global queue, whose first thread may take a
  // while to start.
  void settle() {
    // One pass that finds work sets the count back to 0, so a task arriving after 99 quiet passes
    // starts the wait again. A settled queue therefore costs at least 100 sleeps of 1 ms.
    for (int quiet = 0; quiet < 100;) {
      if (queue.runPending() == 0) {
        ++quiet;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else {
        quiet = 0;
      }
    }
  }
  // Null when the computer has no registered record, which the tests use to see that a failed
  // request was removed.
  Record record(const std::string& id = "computer-1") const { return sessions->context(id); }

  // Declared before `config`, which reads its path during construction. Members are built in
  // declaration order, so swapping the two would use an unbuilt folder.
  test::TempFolder folder;
  test::ScopedEnvironment config{"XDG_CONFIG_HOME", folder.path().string()};
  platform::TestMainQueue queue;
  test::PlayerPair pair;
  Script script;
  platform::OneShot<Json> controlAnswer;
  platform::OneShot<bool> observing;  // never given: sessions keep running
  std::shared_ptr<DesktopSessions> sessions = DesktopSessions::create(28001);

  std::vector<std::pair<std::string, std::string>> changes;
  std::vector<std::pair<std::string, std::string>> readies;
  std::vector<std::string> alerts;
  std::vector<std::function<void()>> retries;
  std::vector<Json> sent;
  struct Prepared {
    PlayerStreamingPreferences preferences;
    bool intent;
  };
  std::vector<Prepared> prepared;
  // Weak, so that the fixture itself does not keep a record alive and the tests can check that it
  // was released.
  std::vector<std::weak_ptr<Context>> seen;
  int listenerStarts = 0;
  int smartStarts = 0;
};

using Changes = std::vector<std::pair<std::string, std::string>>;

TEST_F(DesktopSessionsTest, ARequestRunsToTheSessionAndAnActiveDuplicateIsOnlyShown) {
  run(pair.target());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(listenerStarts, 1) << "the native engine needs the player's listener";
  const Record first = record();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->requestSubmitted);
  EXPECT_EQ(first->requestID, test::hex32('3'));
  EXPECT_TRUE(changes.empty());

  // The tests set this by hand, as the scripted steps do not. An active record turns a duplicate
  // request into a `ready` call; an inactive one makes it vanish without a report.
  first->active = true;
  DesktopTarget sameHost = pair.target("computer-2");  // the same host under another entry
  run(sameHost);
  // The report names computer-1, the entry that owns the session, although the request came from
  // computer-2.
  EXPECT_EQ(readies, (Changes{{"computer-1", "Layar kerja"}}));
  // Without a name in the source, the report falls back to a fixed localized one.
  first->source.erase("name");
  run(pair.target());
  EXPECT_EQ(readies.back(), (std::pair<std::string, std::string>{"computer-1", "Monitor utama"}));
  EXPECT_EQ(sessions->ids(), std::vector<std::string>{"computer-1"});
  EXPECT_EQ(sent.size(), 1u) << "no second session for the same host";
}

TEST_F(DesktopSessionsTest, AdmissionTable) {
  struct Case {
    const char* name;
    std::function<void(DesktopSessionsTest&)> arrange;  // with one running session for computer-1
    std::size_t records;                                // registered afterwards
    std::size_t requestsSent;
    Changes changes;
  };
  // A different hostID for each index keeps the requests from counting as duplicates of each other
  // or of the pair's host. The empty internetAuthority accepts the target by not throwing.
  auto internetTarget = [](DesktopSessionsTest& t, int index) {
    DesktopTarget target = t.pair.target("computer-" + std::to_string(index));
    target.hostID = "host-" + std::to_string(index);
    target.internetAuthority = [] {};
    return target;
  };
  const Case cases[] = {
      {"inactive duplicate is ignored", [](DesktopSessionsTest& t) { t.run(t.pair.target("computer-9")); }, 1, 1, {}},
      {"closing duplicate lets a new request in",
       [](DesktopSessionsTest& t) {
         t.record()->closing = true;
         t.run(t.pair.target("computer-9"));
       },
       2, 2, {}},
      {"eight records make the host busy",
       [&](DesktopSessionsTest& t) {
         // With computer-1 already there, indices 2 to 8 bring the count to 8. The ninth request
         // is refused before a record is made and reports the busy text under its own ID.
         for (int index = 2; index <= 8; ++index) t.run(internetTarget(t, index));
         t.run(internetTarget(t, 9));
       },
       8, 8, {{"computer-9", "Host sibuk"}}},
      {"quitting ignores everything",
       [&](DesktopSessionsTest& t) {
         // Unlike the full table above, a quitting manager does not even report the refusal.
         t.sessions->quitting = true;
         t.run(internetTarget(t, 2));
       },
       1, 1, {}},
  };
  for (const auto& c : cases) {
    // A new manager per case starts from an empty table and a cleared quitting flag; its callbacks
    // and steps have to be installed again.
    sessions = DesktopSessions::create(28001);
    install();
    changes.clear();
    sent.clear();
    run(pair.target());
    c.arrange(*this);
    EXPECT_EQ(sessions->count(), c.records) << c.name;
    EXPECT_EQ(sent.size(), c.requestsSent) << c.name;
    EXPECT_EQ(changes, c.changes) << c.name;
    EXPECT_TRUE(readies.empty()) << c.name;
    // Ends this case's roads while `sessions` is still the manager that owns them, before the next
    // pass replaces it.
    TearDown();
  }
}

TEST_F(DesktopSessionsTest, AReplacedRecordNeverReportsAgain) {
  script.holdControl = true;
  run(pair.target());
  ASSERT_EQ(sent.size(), 1u);
  // Held weakly, so the test does not decide how long the replaced record lives.
  std::weak_ptr<Context> first = record();

  // Another host now listed under the same computer id replaces the record.
  script.holdControl = false;
  DesktopTarget other = pair.target();
  other.hostID = "host-2";
  other.internetAuthority = [] {};
  run(other);
  ASSERT_NE(record().get(), first.lock().get());

  // Set after the second exchange has finished, so the first road alone meets the failure once its
  // answer is given.
  script.controlFailure = std::make_exception_ptr(std::runtime_error("connection reset"));
  controlAnswer.give(pendingReply());
  settle();
  EXPECT_TRUE(changes.empty()) << "the first road's failure is dropped";
  EXPECT_EQ(sessions->count(), 1u);
}

TEST_F(DesktopSessionsTest, AStaleTargetIsRemovedAsAnInvalidHost) {
  // Made while the pair is still trusted, then revoked, so the target goes stale between its
  // creation and the manager's check.
  const DesktopTarget target = pair.target();
  pair.revoke();
  run(target);
  EXPECT_EQ(changes, (Changes{{"computer-1", kInvalidHost}}));
  EXPECT_EQ(sessions->count(), 0u);
  EXPECT_TRUE(sent.empty());
  // The check comes before the media step, so neither that step nor the exchange has run.
  EXPECT_TRUE(prepared.empty());
}

TEST_F(DesktopSessionsTest, TheSessionRequestByteForByte) {
  // The expected text is spelled out with its keys in alphabetical order, the order the encoder
  // has to produce. A new key must be put at its sorted place, not at the end.
  const std::string head = R"({"clientRequestId":")";
  const std::string media =
      R"("media":{"bitrateMbps":20,"codec":"h264","fps":60,"fpsMode":"normal","height":1080,"width":1920},)";
  const std::string envelope =
      R"("product":"ZYL Stream Receiver","protocolVersion":3,"receiverId":"player-1",)"
      R"("receiverName":"ZYL Stream Player Linux",)";
  struct Case {
    const char* name;
    Engine engine;
    bool signIn;
    // The sign-in row uses 2, the keyboard alone, because a mask of 3 with sign-in is not
    // submitted at all, as InputSelection shows.
    int granted;  // the pair's input grant
    std::string afterID;
    std::string tail;
  };
  const Case cases[] = {
      {"native", Engine::native, false, 3, R"(","command":"requestSession","desktopVersion":3,)",
       envelope + R"("scopes":{"audio":true,"input":true,"video":true},"sourceGeneration":")" + kGeneration +
           R"(","sourceId":"default"})"},
      {"smart", Engine::smart, false, 3,
       R"(","command":"requestSession","desktopVersion":3,"localEngine":"smart",)",
       envelope + R"("scopes":{"audio":true,"input":true,"video":true},"smartMedia":{"codec":"h264","fps":60},)"
                  R"("sourceGeneration":")" +
           kGeneration + R"(","sourceId":"default"})"},
      {"sign-in", Engine::native, true, 2, R"(","command":"requestSession","desktopVersion":3,)",
       envelope + R"("scopes":{"audio":false,"input":true,"video":true},"sourceGeneration":")" + kGeneration +
           R"(","sourceId":"default","windows_sign_in":true})"},
  };
  for (const auto& c : cases) {
    test::PlayerPair grant(c.granted);
    script.engine = c.engine;
    script.windowsSignIn = c.signIn;
    sent.clear();
    const DesktopTarget target = grant.target(c.name);
    run(target);
    ASSERT_EQ(sent.size(), 1u) << c.name;
    // The client ID differs from request to request, so it is taken from the record and placed
    // between the fixed pieces.
    const std::string expected = head + record(c.name)->clientID + c.afterID + media + c.tail;
    EXPECT_EQ(smart::DesktopWire::encode(sent[0], smart::DesktopWire::limit), expected) << c.name;
    EXPECT_EQ(record(c.name)->clientID.size(), 32u);
    // Disposal marks the record closing; otherwise the next case, for the same host, would be
    // dropped as an inactive duplicate.
    sessions->dispose(*record(c.name));
  }
  EXPECT_EQ(smartStarts, 0) << "a pending reply starts nothing";
}

// The masks are sums of bits: 1 mouse, 2 keyboard, 4 gamepad and 8 touch screen. The pair's grant
// is the starting point, a first consent or a local intent can bring its own mask, and the host's
// offer narrows the result. A selection that needs review is not sent on the native engine and
// ends as an invalid host.
TEST_F(DesktopSessionsTest, InputSelection) {
  struct Case {
    const char* name;
    int granted;                // the pair's input grant (the request's mask)
    std::optional<int> consent;  // a first-stream consent's mask
    bool intent;
    std::uint16_t hostExtras;
    bool gamepad;
    bool signIn;
    bool submitted;
    // Compared for submitted rows only, as is `extras`; the other rows have no record left to
    // read.
    int selected;  // grantedInputs afterwards
    std::uint16_t extras;
  };
  const Case cases[] = {
      {"host offers all three", 7, std::nullopt, false, 4, true, false, true, 7, 4},
      {"host without gamepad", 7, std::nullopt, false, 4, false, false, true, 3, 4},
      {"host offers no input: reviewless video only", 3, std::nullopt, false, 0, false, false, true, 0, 0},
      {"review needed with a first consent", 3, 9, false, 4, false, false, false, 9, 0},
      {"review needed answering an intent", 3, std::nullopt, true, 0, false, false, false, 3, 0},
      {"sign-in with mouse and keyboard", 3, std::nullopt, false, 4, false, true, false, 3, 0},
      {"sign-in with the keyboard alone", 2, std::nullopt, false, 4, false, true, true, 2, 4},
  };
  for (const auto& c : cases) {
    test::PlayerPair grant(c.granted);
    script.availableExtras = c.hostExtras;
    script.gamepad = c.gamepad;
    script.windowsSignIn = c.signIn;
    sent.clear();
    changes.clear();
    DesktopTarget target = grant.target(c.name);
    if (c.consent) target.firstConsent = DesktopTarget::FirstConsent{"consent-1", test::hex32('8'), *c.consent};
    std::optional<host::ZYLLocalPending> intent;
    if (c.intent) {
      intent.emplace();
      intent->envelope = Json{{"requestId", "intent-1"}};
      intent->inputs = 8;  // the touch screen always needs review
    }
    std::weak_ptr<Context> made;
    ask(target, intent);
    // Taken between ask() and settle(), because a refused record is already gone once the queue
    // has run.
    made = record(c.name);
    settle();
    EXPECT_EQ(sent.size(), c.submitted ? 1u : 0u) << c.name;
    if (c.submitted) {
      EXPECT_EQ(record(c.name)->grantedInputs, c.selected) << c.name;
      EXPECT_EQ(record(c.name)->requestedExtras, c.extras) << c.name;
      sessions->dispose(*record(c.name));
    } else {
      EXPECT_EQ(changes, (Changes{{c.name, kInvalidHost}})) << c.name << ": scope_denied on the native engine";
      EXPECT_TRUE(made.expired()) << c.name << ": the record was released";
    }
  }
}

// localIntent ties the session to what it answers: the envelope's requestId for a pending intent,
// otherwise the ID of the first consent. The granted inputs come from the same place, 3 from the
// intent and 1 from the consent, although the pair's own grant is 3.
TEST_F(DesktopSessionsTest, ALocalIntentNamesTheSessionsRequest) {
  std::optional<host::ZYLLocalPending> intent(std::in_place);
  intent->envelope = Json{{"requestId", "intent-7"}};
  intent->inputs = 3;
  run(pair.target(), intent);
  EXPECT_EQ(record()->localIntent, "intent-7");
  EXPECT_EQ(record()->grantedInputs, 3);

  DesktopTarget consented = pair.target("computer-2");
  // Another host, since the first session is still registered and would make this request an
  // ignored duplicate.
  consented.hostID = "host-2";
  consented.internetAuthority = [] {};
  consented.firstConsent = DesktopTarget::FirstConsent{"consent-2", test::hex32('8'), 1};
  run(consented);
  EXPECT_EQ(record("computer-2")->localIntent, "consent-2");
  EXPECT_EQ(record("computer-2")->grantedInputs, 1);
}

// Each row gives a failure, the step it comes from and the engine, and expects the reported text,
// the smart engine's alert and whether the record stays. Before submission the record is always
// removed. After it, an error that leaves the outcome open keeps a failed record, while a definite
// answer such as busy or a bitrate limit removes it.
TEST_F(DesktopSessionsTest, FailureTable) {
  enum class Where { media, control };
  struct Case {
    const char* name;
    std::function<std::exception_ptr()> error;
    Where where;
    Engine engine;
    bool english;
    std::string text;   // reported through `changed`
    std::string alert;  // the smart engine's alert, "" for none
    bool kept;          // the record stays registered
  };
  // Returns a factory holding its own copy of the value, so errors of different types fit into one
  // column of the table.
  auto error = [](auto value) { return [value] { return std::make_exception_ptr(value); }; };
  // A null pointer sends the row to the last branch below, where the busy reply is scripted
  // instead of a throw.
  auto busy = [] { return std::exception_ptr(); };  // the reply itself is the busy one
  const std::string limitID = "Tidak ada profil terverifikasi yang sesuai dengan plafon 25 Mbps.";
  const std::string limitEN = "No verified profile fits the 25 Mbps cap.";
  const std::string unavailableEN =
      "This device does not support ZYL Smart Engine for Local connections yet. Select ZYL Native Engine on the "
      "Host or update the app.";
  const std::string decoder(DesktopRequestFailure::decoder().rawValue());
  const Case cases[] = {
      {"bitrate limit, native", error(MediaError::bitrateLimit(25)), Where::media, Engine::native, false, limitID, "",
       false},
      {"bitrate limit, smart, English", error(MediaError::bitrateLimit(25)), Where::media, Engine::smart, true,
       limitEN, limitEN, false},
      {"bitrate limit after submission", error(MediaError::bitrateLimit(25)), Where::control, Engine::native, false,
       limitID, "", false},
      {"request failure, smart", error(DesktopRequestFailure::decoder()), Where::media, Engine::smart, false, decoder,
       kSmartMediaID, false},
      {"request failure, native", error(DesktopRequestFailure::decoder()), Where::media, Engine::native, false,
       decoder, "", false},
      {"busy reply, smart", busy, Where::control, Engine::smart, false, "Host sibuk", "", false},
      {"engine unavailable, smart", error(smart::ZYLSmartError("stream_engine_unavailable", false, 0)), Where::media,
       Engine::smart, true, unavailableEN, unavailableEN, false},
      {"other smart error, smart", error(smart::ZYLSmartError("rtc_config", false, 0)), Where::media, Engine::smart,
       true, kSmartMediaEN, kSmartMediaEN, false},
      {"smart error, native", error(smart::ZYLSmartError("rtc_config", false, 0)), Where::media, Engine::native,
       false, kInvalidHost, "", false},
      {"smart error after submission", error(smart::ZYLSmartError("rtc_config", false, 0)), Where::control,
       Engine::smart, false, kUnknown, "", true},
      {"other media error", error(MediaError::minimumBitrate()), Where::media, Engine::native, false, kInvalidHost, "",
       false},
      {"codecs still inspected, native", error(smart::ZYLSmartError("codec_pending", false, 0)), Where::media,
       Engine::native, true, "Codec inspection is in progress.", "", false},
      {"codecs still inspected, smart", error(smart::ZYLSmartError("codec_pending", false, 0)), Where::media,
       Engine::smart, false, "Pemeriksaan codec sedang berjalan.", "", false},
      {"exchange failure", error(std::runtime_error("reset")), Where::control, Engine::native, false, kUnknown, "",
       true},
  };
  for (const auto& c : cases) {
    // Set before the request, because the texts are localized when the failure is reported.
    host::HostLocalization::select(c.english ? host::HostLanguagePreference::english
                                             : host::HostLanguagePreference::indonesian);
    // Clears the failure, the reply and the engine of the previous row, which would otherwise
    // carry over.
    script = Script{};
    script.engine = c.engine;
    changes.clear();
    alerts.clear();
    retries.clear();
    prepared.clear();
    const std::exception_ptr failure = c.error();
    if (c.where == Where::media) {
      // A smart failure before submission needs the engine known: the
      // snapshot is read, then the failure comes.
      script.mediaFailure = failure;
    } else if (failure) {
      script.controlFailure = failure;
    } else {
      script.reply = busyReply();
    }
    DesktopTarget target = pair.target(c.name);
    std::weak_ptr<Context> made;
    ask(target);
    made = record(c.name);
    // The media hook fails before it sets the engine: give the record the
    // engine the host would have announced.
    made.lock()->engine = c.engine;
    settle();
    EXPECT_EQ(changes, (Changes{{c.name, c.text}})) << c.name;
    EXPECT_EQ(alerts, c.alert.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.alert}) << c.name;
    EXPECT_EQ(record(c.name) != nullptr, c.kept) << c.name;
    if (c.kept) {
      // A kept record is cut off from callbacks but not marked closing, so ending it is still up
      // to its owner.
      EXPECT_FALSE(record(c.name)->acceptsCallbacks) << c.name;
      EXPECT_FALSE(record(c.name)->closing) << c.name << ": failed, not torn down";
      sessions->dispose(*record(c.name));
    } else {
      EXPECT_TRUE(made.expired()) << c.name;
    }
    // Rows with an alert have a retry, and those fail in the media step. With that failure
    // cleared, the retry runs through to the pending reply.
    if (!retries.empty()) {
      // The retry repeats exactly the same request.
      script.mediaFailure = nullptr;
      retries.front()();
      settle();
      ASSERT_NE(record(c.name), nullptr) << c.name;
      EXPECT_EQ(record(c.name)->target.computer, target.computer) << c.name;
      EXPECT_EQ(record(c.name)->target.hostID, target.hostID) << c.name;
      // One entry from the failed attempt and one from the retry; the hook records the preferences
      // before media() throws.
      ASSERT_EQ(prepared.size(), 2u) << c.name;
      EXPECT_EQ(prepared[1].preferences, prepared[0].preferences) << c.name;
      sessions->dispose(*record(c.name));
    }
  }
}

// Covers a refused status and a missing one. Both arrive after submission, so the record stays as
// failed with the unknown text instead of being removed.
TEST_F(DesktopSessionsTest, AReplyThatIsNeitherPendingNorApprovedLeavesAFailedRecord) {
  for (const Json& reply : {Json{{"status", "denied"}}, Json{{"requestId", test::hex32('3')}}}) {
    script.reply = reply;
    changes.clear();
    // The reply's own text serves as the computer ID, which keeps the two rows apart and names the
    // row when a check fails.
    run(pair.target(reply.dump()));
    EXPECT_EQ(changes, (Changes{{reply.dump(), kUnknown}})) << reply.dump();
    ASSERT_NE(record(reply.dump()), nullptr);
    sessions->dispose(*record(reply.dump()));
  }
}

TEST_F(DesktopSessionsTest, AnApprovedSmartSessionStartsItsEngine) {
  script.engine = Engine::smart;
  // The approval makes the scripted status step set the session ID and an empty grant, and the
  // engine is then started exactly once.
  script.reply = Json{{"status", "approved"}, {"requestId", test::hex32('3')}};
  run(pair.target());
  EXPECT_EQ(smartStarts, 1);
  EXPECT_EQ(listenerStarts, 0) << "the smart engine needs no listener";
  EXPECT_TRUE(changes.empty());

  // Without a media selection the smart engine has no profile.
  script.smartMedia = Json();
  DesktopTarget other = pair.target("computer-2");
  other.hostID = "host-2";
  other.internetAuthority = [] {};
  run(other);
  const std::string noProfile(DesktopRequestFailure::noProfile().rawValue());
  EXPECT_EQ(changes, (Changes{{"computer-2", noProfile}}));
  EXPECT_EQ(alerts, std::vector<std::string>{kSmartMediaID});
}

// Once a stop, a cancel or a close has begun, the road must drop its failure: no report, no
// removal and no marking as failed. Whoever set the flag owns the rest.
TEST_F(DesktopSessionsTest, EndingStatesSilenceTheRoad) {
  struct Case {
    const char* name;
    void (*mark)(Context&);
  };
  const Case cases[] = {
      {"stopping", [](Context& r) { r.stopping = true; }},
      {"cancel started", [](Context& r) { r.cancelStarted = true; }},
      {"closing", [](Context& r) { r.closing = true; }},
  };
  for (const auto& c : cases) {
    // The exchange is held so that the flag can be set while the road is waiting; the failure
    // comes out when the answer is given.
    script.holdControl = true;
    script.controlFailure = std::make_exception_ptr(std::runtime_error("reset"));
    // The previous case has already given its answer, so each case needs a fresh one to wait on.
    controlAnswer = platform::OneShot<Json>();
    changes.clear();
    run(pair.target(c.name));
    c.mark(*record(c.name));
    controlAnswer.give(pendingReply());
    settle();
    EXPECT_TRUE(changes.empty()) << c.name;
    EXPECT_NE(record(c.name), nullptr) << c.name << ": left to the operation ending it";
    // Still true, unlike in the kept rows of FailureTable, which shows that the road did not treat
    // this as a failure.
    EXPECT_TRUE(record(c.name)->acceptsCallbacks) << c.name;
    sessions->dispose(*record(c.name));
  }
}

TEST_F(DesktopSessionsTest, DisposalReleasesEverythingAndIsSafeToRepeat) {
  run(pair.target());
  // A strong reference, so the record can be inspected after disposal has taken it apart.
  const Record session = record();
  int delivered = 0;
  // Counts delivered frames, to show at the end that disposal closes the mailbox without passing
  // one on.
  session->mailbox = DesktopFrameMailbox::create([&](const core::ZYLVideoFrame::Ptr&) { ++delivered; });
  struct Features final : SessionFeatures {
    int closes = 0;
    void close() override { ++closes; }
    void markFrame(platform::Nanoseconds) override {}
    void setPaused(bool) override {}
  };
  auto features = std::make_shared<Features>();
  session->features = features;
  auto output = std::make_shared<platform::NullAudioOutput>(2, platform::NullAudioOutput::Clock::manual);
  session->smartAudioSink->install(std::make_shared<core::ZYLOpusPlayer>(core::ZYLOpusPlayer::PCMChannels{2}, output));

  sessions->dispose(*session);
  // The second call has to find everything already released; a repeated release would show up as a
  // second close of the features.
  sessions->dispose(*session);
  EXPECT_TRUE(session->closing);
  EXPECT_FALSE(session->smartFence->current());
  EXPECT_EQ(features->closes, 1);
  EXPECT_EQ(session->features, nullptr);
  EXPECT_EQ(session->smartAudioSink->player(), nullptr);
  EXPECT_TRUE(session->mailbox->closed());
  // Cancelled at once, but done only after settle(), as the coroutine has to run on the queue to
  // unwind.
  EXPECT_TRUE(session->task.cancelled());
  EXPECT_EQ(record(), session) << "disposal leaves the registration to its caller";
  settle();
  EXPECT_TRUE(session->task.done());
  EXPECT_TRUE(changes.empty()) << "a disposed record's road ends silently";
  EXPECT_EQ(delivered, 0);
}

// The manager must bear being called from inside its own callbacks, when records may be disposed
// or added before the callback returns.
TEST_F(DesktopSessionsTest, CallbacksThatReenterTheManager) {
  // `changed` disposes the failed record and asks again; `ready` asks again.
  int reentered = 0;
  sessions->changed = [&](const std::string& id, const std::string& text) {
    changes.emplace_back(id, text);
    if (auto failed = sessions->context(id)) sessions->dispose(*failed);
    // Asks again on the first report only. The control failure is still set, so an unconditional
    // request would fail and come back here without end.
    if (reentered++ == 0) sessions->request(pair.target(id), kRequested, std::nullopt, std::nullopt);
  };
  script.controlFailure = std::make_exception_ptr(std::runtime_error("reset"));
  run(pair.target());
  ASSERT_GE(changes.size(), 1u);
  EXPECT_EQ(changes[0].second, kUnknown);
  ASSERT_NE(record(), nullptr);

  script.controlFailure = nullptr;
  DesktopTarget fresh = pair.target("computer-5");
  fresh.hostID = "host-5";
  fresh.internetAuthority = [] {};
  DesktopTarget again = fresh;
  // The same host under another entry, so while computer-5 is active each request for it ends in
  // `ready`.
  again.computer.id = "computer-6";
  int asked = 0;
  sessions->ready = [&](const std::string& id, const std::string& name) {
    readies.emplace_back(id, name);
    // The run below makes the first call, and the calls with asked at 0, 1 and 2 each ask again: 1
    // + 3 = 4 reports, and the fourth stops.
    if (asked++ < 3) sessions->request(again, kRequested, std::nullopt, std::nullopt);
  };
  run(fresh);
  record("computer-5")->active = true;
  run(again);
  EXPECT_EQ(readies.size(), 4u) << "each re-entered request finds the active session again";
  // computer-1 from the first half and computer-5; the repeated requests for computer-6 registered
  // nothing.
  EXPECT_EQ(sessions->count(), 2u);
}

TEST_F(DesktopSessionsTest, ReconnectAsksAgainWithTheResumeSourceWhileTheManagerLives) {
  run(pair.target());
  const Record first = record();
  // Copied out of the record, so it can still be called after the record was disposed and even
  // after the manager is gone.
  const auto reconnect = first->reconnect;
  sessions->dispose(*first);  // the status handling ends the old session first
  reconnect(R"({"generation":"g"})", Engine::smart);
  // Available without settling, as the request registers its record before the road runs. The
  // disposed record is closing and does not stand in the way.
  const Record resumed = record();
  ASSERT_NE(resumed, first);
  EXPECT_EQ(resumed->target.resumeSource, std::optional<std::string>(R"({"generation":"g"})"));
  EXPECT_EQ(resumed->target.resumeEngine, std::optional<Engine>(Engine::smart));
  EXPECT_EQ(resumed->localIntent, "") << "a resumed request answers no intent";
  settle();
  sessions->dispose(*resumed);
  settle();

  const std::weak_ptr<DesktopSessions> manager = sessions;
  // Replacing the pointer drops the fixture's reference to the old manager while both records and
  // the copied action are still held, so a strong reference in one of them would keep it alive.
  sessions = DesktopSessions::create(28001);
  EXPECT_TRUE(manager.expired()) << "the records' actions hold the manager weakly";
  reconnect("{}", Engine::native);  // does nothing
  EXPECT_EQ(sessions->count(), 0u);
}

// The refresh rate is stored in thousandths of a hertz and the size in pixels. 119.88 Hz becomes
// 119880, and 1512x982 at scale 2 becomes 3024x1964. A rate of 0 or below falls back to 60000 but
// keeps the size; without a screen the size is 0x0.
TEST_F(DesktopSessionsTest, ARecordTakesTheScreenAndTheGrant) {
  struct Case {
    std::optional<DisplayInfo> screen;
    std::int64_t milliHz;
    double width;
    double height;
  };
  const Case cases[] = {
      {DisplayInfo{119.88, 1512, 982, 2}, 119'880, 3024, 1964},
      {DisplayInfo{0, 1920, 1080, 1}, 60'000, 1920, 1080},
      {DisplayInfo{-1, 1920, 1080, 1}, 60'000, 1920, 1080},
      {std::nullopt, 60'000, 0, 0},
  };
  int index = 0;
  for (const auto& c : cases) {
    // Replaced on each pass, before the request, because the screen is read when the record is
    // made.
    sessions->mainScreen = [&] { return c.screen; };
    const std::string id = "screen-" + std::to_string(index++);
    // The values are checked before the queue runs, which shows that they are set on registration
    // and not by a later step.
    ask(pair.target(id));
    const Record made = record(id);
    EXPECT_EQ(made->displayMilliHz, c.milliHz) << id;
    EXPECT_EQ(made->displaySize.width, c.width) << id;
    EXPECT_EQ(made->displaySize.height, c.height) << id;
    EXPECT_EQ(made->grantedInputs, 3) << id << ": the trust record's grant";
    settle();
    sessions->dispose(*made);
  }
}

}  // namespace
}  // namespace zyl::player
