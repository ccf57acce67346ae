/*
 * Checks how a session takes in the lease documents a host sends, and how a session's watch polls
 * for them. The first tests hand documents straight to SessionLease::accept and compare the
 * returned step, the failure word and the stored fields. The fixture tests run a DesktopSessions
 * manager whose media preparation is held, with a replaceable control step standing in for the
 * host. A test main queue and a hand-moved clock drive its coroutines, and callbacks append to
 * vectors the tests compare. The remaining test checks how host error snapshots turn into failure
 * words and needs neither queue nor clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/desktop/tests/desktop_documents.hpp"
#include "stream-player/records/desktop_request_failure.hpp"
#include "stream-player/records/tests/support/player_pair.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/session/tests/session_test_support.hpp"
#include "stream-player/session/lease/session_lease.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using Json = platform::Json;
using Record = DesktopSessions::Record;
using Engine = host::ZYLStreamEngine;
using Step = SessionLease::Step;
template <class T = void>
using Task = platform::MainTask<T>;
namespace docs = test::desktop;
namespace wire = smart::DesktopWire;

// Works on its own copy, so the caller's document stays unchanged and calls can nest to set
// several keys. A key that is not there yet is added.
Json with(Json document, const std::string& key, Json value) {
  document[key] = std::move(value);
  return document;
}

// A native local session that asked for video, audio and input (mouse and
// keyboard), as the desktop documents' leases answer it.
SessionLease localSession() {
  SessionLease lease;
  lease.requestedExtras = wire::kInputScope;
  // Input devices are a bit set: the cases below use 3 for mouse and keyboard together and 2 for
  // the keyboard alone. A local session has this value before any lease arrives, while an internet
  // session takes it from the lease's inputDevices.
  lease.grantedInputs = 3;
  lease.hostID = "host-studio";
  lease.clientID = docs::kClientRequestId;
  lease.source = docs::source();
  return lease;
}

// A sign-in session is held to the keyboard alone and to a grant without audio;
// AFirstLeaseIsHeldToTheRequest shows accept refusing input devices of 3 or a grant that includes
// audio.
SessionLease signInSession() {
  SessionLease lease = localSession();
  lease.windowsSignIn = true;
  lease.grantedInputs = 2;
  return lease;
}
Json signInLease(const char* status) {
  // The flags stand for video, audio and input in that order, so this grants everything except
  // audio.
  return with(docs::lease(status, true), "grantedScopes", docs::scopes(true, false, true));
}

SessionLease internetSession() {
  SessionLease lease = localSession();
  lease.internet = true;
  lease.smartMedia = docs::smartMedia();
  lease.rtcIdentity = docs::rtcIdentity();
  // Upper bound for what the host may grant: a lease may carry fewer device bits than this, but
  // one extra bit is refused with scope_denied.
  lease.requestedInputs = 3;
  return lease;
}
// Repeats the same identity and media documents that internetSession() holds, so the outcome of a
// case turns on `inputs` or on what the case changed in the session.
Json internetLease(const char* status, bool session, int inputs) {
  Json lease = docs::lease(status, session);
  lease["rtc"] = docs::rtcIdentity();
  lease["internetMedia"] = docs::smartMedia();
  lease["inputDevices"] = inputs;
  return lease;
}

TEST(PlayerLease, AnApprovalIsStoredAndLaterLeasesMustRepeatIt) {
  SessionLease session = localSession();
  // A pending lease already fixes the request ID and the engine port, but the session ID stays
  // empty until an approval brings one.
  ASSERT_EQ(session.accept(docs::lease("pending", false)), Step::pending);
  EXPECT_EQ(session.requestID, docs::kRequestId);
  EXPECT_EQ(session.enginePort, 48300);
  EXPECT_TRUE(session.sessionID.empty());
  ASSERT_EQ(session.accept(docs::lease("approved", true)), Step::approved);
  EXPECT_EQ(session.sessionID, docs::kSessionId);
  EXPECT_EQ(session.generation, docs::kGeneration);
  EXPECT_EQ(session.grantedExtras, wire::kInputScope);
  ASSERT_TRUE(session.grant);
  // The approval is kept as a whole document, not just as the fields read from it, and later
  // leases are measured against it.
  EXPECT_EQ(*session.grant, docs::lease("approved", true));

  const Json approved = docs::lease("approved", true);
  struct Case {
    const char* name;
    Json lease;
    std::string word;
  };
  Json otherSource = docs::source();
  otherSource["name"] = "Layar 2";
  // Each refused case departs from the approved lease in one respect, so a failure points at the
  // check that missed it. A change of engine has a failure word of its own. "stopped" passes
  // because the status may move on while the rest of the grant stays the same.
  const std::vector<Case> cases{
      {"the same grant", approved, "ok"},
      {"another generation", with(approved, "authorizationGeneration", std::string(32, '1')), "invalid_request"},
      {"another token", with(approved, "transportToken", "43"), "invalid_request"},
      {"another session", with(approved, "sessionId", std::string(32, '2')), "invalid_request"},
      {"other scopes", with(approved, "grantedScopes", docs::scopes(true, false, true)), "invalid_request"},
      {"another source", with(approved, "source", otherSource), "invalid_request"},
      {"another host", with(approved, "hostId", "host-kitchen"), "invalid_request"},
      {"another client request", with(approved, "clientRequestId", std::string(32, '3')), "invalid_request"},
      {"another request", with(approved, "requestId", std::string(32, '4')), "invalid_request"},
      {"another engine port", with(approved, "enginePort", 48310), "invalid_request"},
      {"the smart engine on a native session",
       with(with(approved, "localEngine", "smart"), "smartMedia", docs::smartMedia()), "stream_engine_changed"},
      {"no session at all", docs::lease("pending", false), "invalid_request"},
      {"stopped", with(approved, "status", "stopped"), "ok"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    // accept changes the session, so each case starts from a fresh copy of the approved one.
    SessionLease copy = session;
    // failureWord gives "ok" when the call does not fail, which lets accepted and refused leases
    // share one table.
    EXPECT_EQ(test::failureWord([&] { copy.accept(item.lease); }), item.word);
    EXPECT_EQ(copy.sessionID, docs::kSessionId);
    // Holds for the accepted cases too: a "stopped" lease is taken, yet the stored grant remains
    // the document that was approved first.
    EXPECT_EQ(copy.grant, session.grant);
  }
}

// With no grant stored yet, the lease can be compared only with what the session itself asked for.
// The cases therefore vary both the session and the lease.
TEST(PlayerLease, AFirstLeaseIsHeldToTheRequest) {
  struct Case {
    const char* name;
    SessionLease session;
    Json lease;
    std::string word;
  };
  SessionLease smartSession = localSession();
  smartSession.engine = Engine::smart;
  smartSession.smartMedia = docs::smartMedia();
  const Json smartLease =
      with(with(docs::lease("approved", true), "localEngine", "smart"), "smartMedia", docs::smartMedia());
  SessionLease noInputs = localSession();
  // No input devices while the lease grants the input scope: the two contradict each other, which
  // gives scope_denied. The reverse, devices without the scope, ends the same way.
  noInputs.grantedInputs = 0;
  SessionLease bareInternet = internetSession();
  // An internet session must already hold its media document when the lease comes. Without it even
  // a well-formed approval fails, with the invalidHost word.
  bareInternet.smartMedia.reset();
  SessionLease signInMouse = signInSession();
  signInMouse.grantedInputs = 3;
  SessionLease keyboardOnly = internetSession();
  // The request is 2 and the lease grants 3, which has a bit that 2 lacks, so the case expects
  // scope_denied.
  keyboardOnly.requestedInputs = 2;

  const std::vector<Case> cases{
      {"native approval", localSession(), docs::lease("approved", true), "ok"},
      {"audio denied outside sign-in", localSession(),
       with(docs::lease("approved", true), "grantedScopes", docs::scopes(true, false, true)), "invalid_request"},
      {"input granted without input devices", noInputs, docs::lease("approved", true), "scope_denied"},
      {"input devices without the input scope", localSession(),
       with(docs::lease("approved", true), "grantedScopes", docs::scopes(true, true, false)), "scope_denied"},
      {"sign-in, keyboard only, no audio", signInSession(), signInLease("approved"), "ok"},
      {"sign-in with audio", signInSession(), docs::lease("approved", true), "invalid_request"},
      {"sign-in with mouse and keyboard", signInMouse, signInLease("approved"), "invalid_request"},
      {"windows_unlocked before approval", signInSession(), signInLease("windows_unlocked"), "invalid_request"},
      {"windows_unlocked outside sign-in", localSession(), with(docs::lease("approved", true), "status",
                                                                "windows_unlocked"),
       "invalid_request"},
      {"smart approval", smartSession, smartLease, "ok"},
      {"smart session, native lease", smartSession, docs::lease("approved", true), "stream_engine_changed"},
      {"smart session, other media", smartSession, with(smartLease, "smartMedia", docs::smartMedia(1280, 720)),
       "stream_engine_changed"},
      {"internet approval", internetSession(), internetLease("approved", true, 3), "ok"},
      {"internet without a media document", bareInternet, internetLease("approved", true, 3),
       std::string(DesktopRequestFailure::invalidHost().rawValue())},
      {"internet inputs beyond the request", keyboardOnly, internetLease("approved", true, 3), "scope_denied"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    SessionLease session = item.session;
    EXPECT_EQ(test::failureWord([&] { session.accept(item.lease); }), item.word);
    // A refused first lease must leave neither a session ID nor a grant behind, or later leases
    // would be compared with something that was never approved.
    if (item.word != "ok") {
      EXPECT_TRUE(session.sessionID.empty());
      EXPECT_FALSE(session.grant);
    }
  }
}

TEST(PlayerLease, AnApprovalAfterStopIsIgnoredAndATerminalStatusIsKept) {
  SessionLease stopping = localSession();
  // An approval can arrive after the user side has begun to stop. It is reported as ignored rather
  // than as a failure, and nothing of it is stored.
  stopping.stopping = true;
  EXPECT_EQ(stopping.accept(docs::lease("approved", true)), Step::ignored);
  EXPECT_TRUE(stopping.sessionID.empty());
  EXPECT_FALSE(stopping.grant);

  SessionLease denied = localSession();
  EXPECT_EQ(denied.accept(docs::lease("denied", false)), Step::terminal);
  EXPECT_EQ(denied.terminalStatus, "denied");

  SessionLease internet = internetSession();
  // The host grants 2 out of the requested 3, which is allowed, and the granted value replaces the
  // 3 the session started with.
  EXPECT_EQ(internet.accept(internetLease("approved", true, 2)), Step::approved);
  EXPECT_EQ(internet.grantedInputs, 2);
  // An inputDevices value of 1 would fit the request of 3, but the stored grant says 2. Once
  // approved, a lease has to match the grant and not merely stay within the request.
  EXPECT_EQ(test::failureWord([&] { internet.accept(internetLease("approved", true, 1)); }), "invalid_request")
      << "the granted inputs are part of the grant";
}

// acceptStatus and observe on records of a manager whose roads wait in
// their preparation.
class PlayerStatusTest : public testing::Test {
 public:
  void SetUp() override {
    // No test completes `hold`, so the preparation stays suspended and the records change through
    // what the tests do to them.
    sessions->steps.prepareMedia = [this](Record, auto, auto) { return held(hold); };
    // Notes the time and the document of each poll, then answers with whatever `status` holds at
    // that moment, so a test changes the host's answer by assigning that member.
    sessions->steps.control = [this](Record record, Json document, auto) {
      polls.push_back(platform::monotonicNow());
      sent.push_back(document);
      return answer(leaseFor(*record, status));
    };
    sessions->changed = [this](const std::string& id, const std::string& text) { changes.emplace_back(id, text); };
    sessions->ended = [this](const std::string& id, const std::string& status) { endings.emplace_back(id, status); };
  }
  void TearDown() override {
    // `weak` does not keep the record alive, so a session that has already ended and been released
    // is skipped. Settling afterwards runs what the disposal left on the queue while the fixture's
    // members still exist.
    if (auto record = weak.lock()) sessions->dispose(*record);
    settle();
  }
  // The one-shot is taken by value because a coroutine copies such parameters into its frame; a
  // reference could dangle while the task is suspended.
  static Task<> held(platform::OneShot<bool> until) { co_await until; }
  // A host that has received the question but does not answer. The exchange stays in flight until
  // the task is cancelled.
  static Task<Json> heldReply(platform::OneShot<bool> until) {
    co_await until;
    co_return Json::object();
  }
  static Task<Json> answer(Json lease) { co_return lease; }

  // A lease of `status` for the record's own request and source.
  static Json leaseFor(const DesktopSessions::Context& record, const std::string& status) {
    // These statuses carry a session in the lease; "pending" and "denied" do not.
    const bool session = status == "approved" || status == "windows_unlocked" || status == "stopped";
    Json lease = docs::lease(status.c_str(), session);
    // accept compares these fields with the session's own, so they must come from the record or
    // the lease would be refused as belonging to another request.
    lease["hostId"] = record.target.hostID;
    lease["clientRequestId"] = record.clientID;
    lease["source"] = record.source;
    // accept refuses a sign-in grant that includes audio, so the default scopes would not do here.
    if (record.windowsSignIn && session) lease["grantedScopes"] = docs::scopes(true, false, true);
    return lease;
  }

  // Requests a session and settles the queue, then sets by hand what the tests need while the
  // preparation is held. The source has to be set before leaseFor is used, since leaseFor echoes
  // it.
  Record open() {
    sessions->request(pair.target(), smart::DesktopMediaProfile(1920, 1080, 60, 20, "normal", "auto"),
                      PlayerStreamingPreferences{}, std::nullopt);
    settle();
    Record record = sessions->context("computer-1");
    record->source = docs::source();
    record->requestedExtras = wire::kInputScope;
    weak = record;
    return record;
  }
  void settle() { test::settleQueue(queue); }
  // How a watch sleeps: `first` from `start` before its first poll, then
  // `interval` after each.
  struct Pace {
    platform::Nanoseconds start;
    platform::Nanoseconds first;
    platform::Nanoseconds interval;
  };
  // Runs the main queue, moving the clock 50 ms whenever the queue has
  // stayed idle a little, until `done`. With a `pace`, the clock moves only
  // while the watch sleeps: the hop that checks the target off the main
  // queue then takes no virtual time, however loaded the machine. A watch
  // that does not poll when due is moved on after 2 s of real time.
  void runUntil(const std::function<bool()>& done, platform::ScopedTestClock& clock,
                std::optional<Pace> pace = std::nullopt) {
    // Real time, not the test clock, so a stuck watch fails instead of hanging. ASSERT_LT returns
    // from this helper only; the calling test carries on with its own checks.
    const auto limit = std::chrono::steady_clock::now() + 90s;
    auto waiting = std::chrono::steady_clock::now();
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "never happened";
      // The queue counts as idle after three empty runs in a row, each followed by 1 ms of real
      // time in which work on another thread can post back. Any task that runs starts the count
      // again.
      for (int quiet = 0; quiet < 3;) {
        if (queue.runPending() == 0) {
          ++quiet;
          std::this_thread::sleep_for(1ms);
        } else {
          quiet = 0;
        }
      }
      if (pace) {
        // With an interval of 1 s and the last poll at 5 s, the watch is asleep until 6 s and the
        // clock may move. From 6 s on the clock stands still and the loop keeps pumping until the
        // poll is made or 2 s of real time have passed.
        const bool asleep = polls.empty() ? clock.now() < pace->start + pace->first
                                          : clock.now() < polls.back() + pace->interval;
        if (!asleep && std::chrono::steady_clock::now() - waiting < 2s) continue;
      }
      clock.advance(50ms);
      waiting = std::chrono::steady_clock::now();
    }
    settle();
  }

  test::TempFolder folder;
  // Needs `folder` to exist already, and both must come before `sessions`. Members are built in
  // this order and destroyed in reverse, so the manager goes before the queue and the environment
  // it was created under.
  test::ScopedEnvironment config{"XDG_CONFIG_HOME", folder.path().string()};
  platform::TestMainQueue queue;
  test::PlayerPair pair;
  std::shared_ptr<DesktopSessions> sessions = DesktopSessions::create(28012);
  platform::OneShot<bool> hold;
  std::weak_ptr<DesktopSessions::Context> weak;
  std::string status = "pending";
  // runUntil also reads this to work out when the next poll is due, so a test that replaces the
  // control step must keep adding to it.
  std::vector<platform::Nanoseconds> polls;
  std::vector<Json> sent;
  std::vector<std::pair<std::string, std::string>> changes;
  std::vector<std::pair<std::string, std::string>> endings;
};

using Changes = std::vector<std::pair<std::string, std::string>>;

TEST_F(PlayerStatusTest, APendingHostIsAskedEverySecondUntilTheAnswerTimeRunsOut) {
  platform::ScopedTestClock clock;
  const Record record = open();
  record->deadline = clock.now() + 60s;
  const platform::Nanoseconds start = clock.now();
  Task<> watching = sessions->observe(record, std::nullopt);
  runUntil([&] { return watching.done(); }, clock, Pace{start, 1s, 1s});
  // One a second, give or take the stepping of the clock.
  ASSERT_GE(polls.size(), 55u);
  // Polls at 1 s, 2 s and so on up to 59 s make 59, since one at 60 s would meet the deadline.
  // Steps of 50 ms can make each poll a little late, which adds up over the minute and explains
  // the lower bound of 55.
  EXPECT_LE(polls.size(), 59u);
  EXPECT_GE(polls.front() - start, 1s);
  for (std::size_t i = 1; i < polls.size(); ++i) EXPECT_GE(polls[i] - polls[i - 1], 1s);
  EXPECT_LT(polls.back() - start, 60s);
  EXPECT_EQ(sent.front()["command"], "sessionStatus");
  ASSERT_FALSE(changes.empty());
  // The pending answers first show that the host's approval is awaited; once time runs out, the
  // last text says that the status is not yet known.
  EXPECT_EQ(changes.front(), (std::pair<std::string, std::string>{"computer-1", "Menunggu persetujuan Host"}));
  EXPECT_EQ(changes.back(), (std::pair<std::string, std::string>{"computer-1", "Status belum diketahui"}));
  EXPECT_GE(clock.now() - start, 60s);
  EXPECT_LT(clock.now() - start, 63s);
}

TEST_F(PlayerStatusTest, WaitingForAFinalWordAsksAtOnceAndEveryFifthOfASecond) {
  platform::ScopedTestClock clock;
  const Record record = open();
  const platform::Nanoseconds start = clock.now();
  // The second argument sets an end time for this watch and switches it to the fast pace. With
  // std::nullopt, as in the test above, the record's own deadline and the 1 s pace apply.
  Task<> watching = sessions->observe(record, start + 2s);
  runUntil([&] { return watching.done(); }, clock, Pace{start, 0ms, 200ms});
  ASSERT_GE(polls.size(), 5u);
  // Polls at 0, 200 ms and so on up to 1800 ms make 10 within the 2 s; late steps can only lower
  // that number.
  EXPECT_LE(polls.size(), 10u);
  EXPECT_LT(polls.front() - start, 200ms) << "the first poll does not wait an interval";
  for (std::size_t i = 1; i < polls.size(); ++i) {
    EXPECT_GE(polls[i] - polls[i - 1], 200ms);
    EXPECT_LT(polls[i] - polls[i - 1], 500ms) << "not the 1 s of a running session";
  }
  EXPECT_LT(polls.back() - start, 2s);
  EXPECT_EQ(changes.back().second, "Status belum diketahui");

  // While stopping, the end of the wait is silent.
  const auto failures = [&] {
    return std::count(changes.begin(), changes.end(),
                      std::pair<std::string, std::string>{"computer-1", "Status belum diketahui"});
  };
  // The first watch has already reported this text, so the check is that the count does not grow,
  // not that it is zero.
  const auto reported = failures();
  record->stopping = true;
  Task<> again = sessions->observe(record, clock.now() + 1s);
  runUntil([&] { return again.done(); }, clock);
  EXPECT_EQ(failures(), reported);
}

// The local exchange refuses to dial once the final word's deadline has
// passed, with a CancellationError of its own: a failed watch like any
// other. Only the watch's own cancellation ends it silently.
TEST_F(PlayerStatusTest, OnlyTheWatchsOwnCancellationEndsItWithoutFailingTheSession) {
  platform::ScopedTestClock clock;
  struct Case {
    const char* name;
    bool cancelWatch;
    bool failed;
  };
  const Case cases[] = {
      {"the deadline passes as the exchange dials", false, true},
      {"the watch is cancelled while the host answers", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Record record = open();
    // Both lists must start empty: the verdict below reads the last change, and a poll left from
    // the previous case would mislead runUntil about when the next one is due.
    changes.clear();
    polls.clear();
    sessions->steps.control = [&](Record watched, Json document, auto deadline) -> Task<Json> {
      polls.push_back(platform::monotonicNow());
      if (c.cancelWatch) return heldReply(hold);
      // Moves the clock exactly to the deadline before handing over to the real exchange, so the
      // time is already up when lanControl starts to dial.
      if (*deadline > clock.now()) clock.advance(*deadline - clock.now());
      return sessions->lanControl(std::move(watched), std::move(document), deadline);
    };
    const platform::Nanoseconds start = clock.now();
    Task<> watching = sessions->observe(record, start + 2s);
    if (c.cancelWatch) {
      // Waits for the first poll so that the cancellation lands while the reply is outstanding,
      // which is the situation this case is about.
      runUntil([&] { return !polls.empty(); }, clock, Pace{start, 0ms, 200ms});
      watching.cancel();
    }
    runUntil([&] { return watching.done(); }, clock, Pace{start, 0ms, 200ms});
    const bool failed = !changes.empty() && changes.back().second == "Status belum diketahui";
    EXPECT_EQ(failed, c.failed);
    // A failed watch also shuts the record off from further callbacks, whereas a cancelled one
    // leaves it as it was.
    EXPECT_EQ(record->acceptsCallbacks, !c.failed);
    // Neither ending is followed by another try.
    EXPECT_EQ(polls.size(), 1u);
    // The next case opens "computer-1" again, so this record has to be gone by then.
    sessions->dispose(*record);
    settle();
  }
}

// Stopping gives the host's final word 15 s; the watch ends silently then.
TEST_F(PlayerStatusTest, AStoppingSessionsWatchEndsSilentlyAtItsStopDeadline) {
  platform::ScopedTestClock clock;
  const Record record = open();
  record->deadline = clock.now() + 60s;
  record->stopping = true;
  const platform::Nanoseconds start = clock.now();
  // Falls between two polls and far ahead of the 60 s deadline. Polls are due at 1, 2 and 3 s, and
  // the next, at 4 s, would be too late, so it is the stop deadline that ends the watch.
  const platform::Nanoseconds stopDeadline = start + 3500ms;
  record->stopDeadline = stopDeadline;
  Task<> watching = sessions->observe(record, std::nullopt);
  runUntil([&] { return watching.done(); }, clock, Pace{start, 1s, 1s});
  ASSERT_FALSE(polls.empty());
  EXPECT_LT(polls.back(), stopDeadline);
  EXPECT_LT(clock.now() - stopDeadline, 1500ms) << "the watch went on past its stop deadline";
  // Ending silently is not a failure: the manager still holds the record, and it still accepts
  // callbacks.
  EXPECT_EQ(sessions->context("computer-1"), record);
  EXPECT_TRUE(record->acceptsCallbacks);
}

TEST_F(PlayerStatusTest, ADeniedRequestEndsTheSession) {
  const Record record = open();
  status = "denied";
  // Hands the lease over directly, with no watch running, so the effects below come from
  // acceptStatus alone.
  sessions->acceptStatus(*record, leaseFor(*record, "denied"));
  EXPECT_EQ(sessions->context("computer-1"), nullptr);
  // The manager has dropped the record by now; the local shared pointer keeps it alive for this
  // check.
  EXPECT_TRUE(record->closing);
  EXPECT_EQ(changes, (Changes{{"computer-1", "Permintaan ditolak"}}));
  EXPECT_EQ(endings, (Changes{{"computer-1", "denied"}}));
}

TEST_F(PlayerStatusTest, WindowsUnlockedEndsTheSessionAndReconnectsOnTheSameSource) {
  const Record record = open();
  record->windowsSignIn = true;
  // Keyboard alone, the one input setting accept allows for sign-in; with 3 the approval below
  // would be refused.
  record->grantedInputs = 2;
  record->engine = Engine::native;
  std::vector<std::pair<std::string, Engine>> reconnects;
  record->reconnect = [&](std::string source, Engine engine) { reconnects.emplace_back(std::move(source), engine); };
  // The refusal must leave the session usable, because the same record goes on to take the
  // approval and then the unlock.
  EXPECT_EQ(test::failureWord([&] { sessions->acceptStatus(*record, leaseFor(*record, "windows_unlocked")); }),
            "invalid_request")
      << "not before an approval";
  sessions->acceptStatus(*record, leaseFor(*record, "approved"));
  EXPECT_EQ(changes.back().second, "Menunggu persetujuan Host");
  sessions->acceptStatus(*record, leaseFor(*record, "windows_unlocked"));
  EXPECT_EQ(sessions->context("computer-1"), nullptr);
  EXPECT_EQ(endings, (Changes{{"computer-1", "windows_unlocked"}}));
  ASSERT_EQ(reconnects.size(), 1u);
  // The source is passed on in its encoded text form, the same form that resumeSource has in the
  // next test.
  EXPECT_EQ(reconnects[0].first, wire::encode(docs::source(), wire::limit));
  EXPECT_EQ(reconnects[0].second, Engine::native);
}

TEST_F(PlayerStatusTest, AResumedRequestMustOfferTheSameSourceAndEngine) {
  Json otherSource = docs::source();
  // One changed field is enough to make it another source; the rest of the document is the same.
  otherSource["generation"] = std::string(32, '1');
  struct Case {
    const char* name;
    std::optional<std::string> resumeSource;
    std::optional<Engine> resumeEngine;
    Json offered;
    std::string word;
  };
  const std::string encoded = wire::encode(docs::source(), wire::limit);
  // The check applies once a source to resume is given. From then on the engine must match too,
  // and leaving it out counts as a mismatch.
  const std::vector<Case> cases{
      {"no resume", std::nullopt, std::nullopt, otherSource, "ok"},
      {"same source and engine", encoded, Engine::native, docs::source(), "ok"},
      {"another source", encoded, Engine::native, otherSource, "source_changed"},
      {"another engine", encoded, Engine::smart, docs::source(), "source_changed"},
      {"no engine", encoded, std::nullopt, docs::source(), "source_changed"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    DesktopTarget target = pair.target();
    target.resumeSource = item.resumeSource;
    target.resumeEngine = item.resumeEngine;
    // Built directly rather than through the manager, so no preparation starts. Its engine keeps
    // the initial value, which the second case shows to match Engine::native.
    DesktopSessions::Context record(target, std::nullopt, std::nullopt);
    record.source = item.offered;
    EXPECT_EQ(test::failureWord([&] { sessions->checkResume(record); }), item.word);
  }
}

}  // namespace
}  // namespace zyl::player

namespace zyl::player {
namespace {

TEST(PlayerStatusSnapshot, TheEnginesBusyVerdictIsABusyHost) {
  // The host's error documents as the engine itself writes them.
  const auto refusal = [](const std::string& host, const std::string& status) {
    return smart::ZYLSmartJSON::checked(Json{{"op", "connection_error"}, {"host", host}, {"status", status}});
  };
  struct Case {
    const char* name;
    Json snapshot;
    bool signIn;
    std::string word;
  };
  // A refusal counts only if it names the expected host: "busy" from host-2 is a broken contract,
  // not a busy host. Otherwise "busy" maps to its own failure, in sign-in mode or not, and the
  // other two statuses come through as their own words.
  const std::vector<Case> cases{
      {"busy", refusal("host-1", "busy"), false, std::string(DesktopRequestFailure::busy().rawValue())},
      {"busy in sign-in mode", refusal("host-1", "busy"), true, std::string(DesktopRequestFailure::busy().rawValue())},
      {"sign-in offered", refusal("host-1", "windows_sign_in_available"), false, "windows_sign_in_available"},
      {"codecs pending", refusal("host-1", "codec_pending"), false, "codec_pending"},
      {"busy, of another host", refusal("host-2", "busy"), false, "invalid_contract"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    EXPECT_EQ(test::failureWord([&] { DesktopSessions::checkSnapshot(item.snapshot, "host-1", item.signIn); }), item.word);
  }
}

}  // namespace
}  // namespace zyl::player
