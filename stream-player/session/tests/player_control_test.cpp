/*
 * Runs single control exchanges between a player session and a host, over the local network, over
 * an in-memory data channel and over an internet session that has no connection yet. A fixture
 * opens a registered record whose media preparation is held, and the tests then call the exchange
 * methods on that record directly. start wraps the exchange in a coroutine that writes its result
 * to a shared Outcome, while the test pumps the main queue until it is done. Host behaviour is set
 * through flags or a server thread, so both have to be released before the sessions are torn down.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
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
#include "smart-client/streams/tests/support/stream_pair.hpp"
#include "smart-client/streams/tests/support/test_identity.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-host/secure-control/local_record.hpp"
#include "stream-player/peer/tests/support/scripted_host.hpp"
#include "stream-player/records/desktop_request_failure.hpp"
#include "stream-player/records/tests/support/player_pair.hpp"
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
using Engine = host::ZYLStreamEngine;
template <class T = void>
using Task = platform::MainTask<T>;
namespace docs = test::desktop;
namespace wire = smart::DesktopWire;

const smart::DesktopMediaProfile kRequested(1920, 1080, 60, 20, "normal", "auto");

struct Outcome {
  bool done = false;
  std::string word;
  Json reply;
};

// Turns a task that may throw into data a test can compare. Both parameters are taken by value, so
// the coroutine's frame owns the task and shares the outcome for as long as it is suspended.
Task<> capture(Task<Json> task, std::shared_ptr<Outcome> outcome) {
  try {
    outcome->reply = co_await task;
    outcome->word = "ok";
  } catch (...) {
    outcome->word = test::failureWord(std::current_exception());
  }
  // Set last and on both paths: a test that sees done can read word and reply without another turn
  // of the queue.
  outcome->done = true;
}

// Taking the one-shot by value keeps it in the coroutine's frame while the task waits on it.
Task<> heldOpen(platform::OneShot<bool> until) { co_await until; }

// A player with sessions whose roads wait in their preparation, so the
// tests run the exchanges on registered records.
class PlayerSessionsFixture : public testing::Test {
 public:
  void SetUp() override {
    // The tests here leave hold unresolved, so a requested session is registered but gets no
    // further than its media step. No exchange of its own then mixes with the ones a test counts.
    sessions->steps.prepareMedia = [this](Record, auto, auto) { return heldOpen(hold); };
    sessions->changed = [this](const std::string& id, const std::string& text) { changes.emplace_back(id, text); };
    sessions->ended = [this](const std::string& id, const std::string& status) { endings.emplace_back(id, status); };
  }
  void TearDown() override {
    // The pointers are weak, so a record that is already gone is skipped. Disposing comes before
    // settling, which lets work posted by dispose run while the fixture's members still exist.
    for (const auto& weak : opened) {
      if (auto record = weak.lock()) sessions->dispose(*record);
    }
    settle();
  }

  // The local network tests pass the scripted host's port; the others keep the default because
  // they do not dial it. The pair's identity is replaced by the fixture's, whose fingerprint the
  // TLS server in serve expects from the player.
  DesktopTarget targetOf(const test::PlayerPair& pair, std::uint16_t port = 48301) {
    DesktopTarget target = pair.target();
    target.identity = identity;
    target.store = core::ZYLTrustStore::create("com.zyl.test.player");
    target.computer.controlPort = port;
    return target;
  }
  Record open(const DesktopTarget& target) {
    sessions->request(target, kRequested, PlayerStreamingPreferences{}, std::nullopt);
    settle();
    // The record is looked up after the queue has settled, by the computer's id. It is null when
    // nothing was registered, which is why some tests assert on it first.
    Record record = sessions->context(target.computer.id);
    opened.push_back(record);
    return record;
  }

  std::shared_ptr<Outcome> start(Task<Json> task) {
    auto outcome = std::make_shared<Outcome>();
    // The task handle stays in running for the life of the fixture, so an exchange that is still
    // suspended when a test returns is not destroyed in the middle of it.
    running.push_back(capture(std::move(task), outcome));
    return outcome;
  }
  void runUntil(const std::function<bool()>& done, platform::ScopedTestClock* clock = nullptr,
                platform::Nanoseconds step = 50ms) {
    test::runQueueUntil(queue, done, clock, step, 40s);
  }
  std::shared_ptr<Outcome> finish(Task<Json> task, platform::ScopedTestClock* clock = nullptr) {
    auto outcome = start(std::move(task));
    runUntil([&] { return outcome->done; }, clock);
    return outcome;
  }
  void settle() { test::settleQueue(queue); }

  // The order of these members matters. The environment overrides, the identity's keychain and
  // later members use the folder's path, so it is built first and removed last. running is
  // declared after sessions, so suspended coroutines are destroyed while the sessions are still
  // there.
  test::TempFolder folder;
  test::ScopedEnvironment config{"XDG_CONFIG_HOME", folder.path().string()};
  test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keychain").string()};
  platform::TestMainQueue queue;
  std::shared_ptr<core::ZYLDeviceIdentity> identity = std::make_shared<core::ZYLDeviceIdentity>(
      "com.zyl.test.player", platform::Keychain(folder.path() / "player-keys"));
  std::shared_ptr<DesktopSessions> sessions = DesktopSessions::create(28011);
  platform::OneShot<bool> hold;
  std::vector<std::weak_ptr<DesktopSessions::Context>> opened;
  std::vector<Task<>> running;
  std::vector<std::pair<std::string, std::string>> changes;
  std::vector<std::pair<std::string, std::string>> endings;
};

// The host's answer to a "desktop" envelope: authorized, with `inputs` and
// a payload in `status`.
struct DesktopAnswer {
  int inputs = 3;
  std::string status = "pending";
};

class PlayerControlTest : public PlayerSessionsFixture {
 public:
  test::ScriptedHost host{[this](const Json& envelope, std::size_t, const std::string& playerKey)
                              -> std::optional<std::string> {
    // No value means no reply line: the host closes the connection after reading the request.
    if (hangUp) return std::nullopt;
    if (stall) {
      std::unique_lock lock(stallMutex);
      // The predicate lets TearDown wake this wait early, and the 30 s bound keeps a handler from
      // blocking for good if nothing wakes it.
      stallEnded.wait_for(lock, 30s, [this] { return !stall; });
      return std::nullopt;
    }
    Json reply = host.reply(envelope, "authorized", playerKey);
    // The scripted reply supplies the envelope fields; the inputs and payload are overwritten from
    // answer, so a test can change these two and keep the rest valid.
    reply["inputDevices"] = host::ZYLLocalInputFlags::json(answer.inputs);
    reply["payload"] = Json{{"status", answer.status}};
    return test::ScriptedHost::line(reply);
  }};
  void TearDown() override {
    {
      // The flag is cleared under the mutex so the change cannot fall between the handler's check
      // of stall and its wait, where the notification would be lost. This comes before the base
      // teardown, so a stalled handler ends at once instead of using up its 30 s.
      std::lock_guard lock(stallMutex);
      stall = false;
    }
    stallEnded.notify_all();
    PlayerSessionsFixture::TearDown();
  }

  // The request id here is fixed and belongs to the inner document. Sending the same document
  // twice is fine, because the outer envelope gets an id of its own for the exchange.
  Json statusDocument(const Record& record) const {
    Json document = wire::envelope("sessionStatus", record->target.localID);
    document["requestId"] = test::hex32('3');
    return document;
  }

  // Declared after host because its initializer reads the host's key, which becomes the key the
  // player expects in the handshake.
  test::PlayerPair pair{3, host.hostKey()};
  DesktopAnswer answer;
  std::mutex stallMutex;
  std::condition_variable stallEnded;
  // Atomic because a test flips these flags while the host's handler may be reading them.
  std::atomic<bool> stall{false};
  std::atomic<bool> hangUp{false};
};

TEST(PlayerControlTimes, ConnectionTimeOutAndWatchdogFollowTheTerminalDeadline) {
  const platform::Nanoseconds now = 100s;
  struct Case {
    std::optional<platform::Nanoseconds> deadline;
    std::optional<std::pair<platform::Nanoseconds, platform::Nanoseconds>> times;
  };
  // The connection gets at most 6 s and the watchdog 10 s, both cut to the time left before the
  // deadline. With 8 s left the connection keeps its 6 s and the watchdog gets 8 s; with 3 s left
  // both get 3 s. With nothing left, or less, there are no times at all.
  const std::vector<Case> cases{
      {std::nullopt, std::pair{6s, 10s}},
      {now + 3s, std::pair{3s, 3s}},
      {now + 8s, std::pair{6s, 8s}},
      {now + 30s, std::pair{6s, 10s}},
      {now, std::nullopt},
      {now - 1s, std::nullopt},
  };
  for (const auto& item : cases) {
    const auto times = DesktopSessions::lanTimes(now, item.deadline);
    ASSERT_EQ(times.has_value(), item.times.has_value());
    if (!times) continue;
    EXPECT_EQ(times->connect, item.times->first);
    EXPECT_EQ(times->watchdog, item.times->second);
  }
}

TEST_F(PlayerControlTest, OneExchangeSendsTheEnvelopeOverItsOwnConnectionAndClosesIt) {
  const Record record = open(targetOf(pair, host.port()));
  ASSERT_NE(record, nullptr);
  // Set on the record and not in the document, so finding it later as streamIntent shows that the
  // envelope is filled from the record.
  record->localIntent = test::hex32('9');
  const Json document = statusDocument(record);
  // Two rounds show that a connection is not reused: the host's count rises to 1 and then 2, and
  // the record holds no control connection after either.
  for (int round = 1; round <= 2; ++round) {
    const auto outcome = finish(sessions->lanControl(record, document, std::nullopt));
    ASSERT_EQ(outcome->word, "ok");
    EXPECT_EQ(outcome->reply, (Json{{"status", "pending"}}));
    EXPECT_EQ(host.connections(), static_cast<std::size_t>(round));
    EXPECT_EQ(record->control, nullptr);
  }
  const auto lines = host.lines();
  ASSERT_EQ(lines.size(), 2u);
  const Json& envelope = lines[0];
  // The exact field count catches a field added to or dropped from the envelope even when the
  // named fields below still match.
  EXPECT_EQ(envelope.size(), 15u);
  EXPECT_EQ(envelope["command"], "desktop");
  EXPECT_EQ(envelope["initiatorRole"], "player");
  EXPECT_EQ(envelope["targetKey"], host.hostKey());
  EXPECT_EQ(envelope["pairId"], pair.record.pairId);
  EXPECT_EQ(envelope["revision"], pair.record.remoteRevision);
  EXPECT_EQ(envelope["inputDevices"], host::ZYLLocalInputFlags::json(3));
  EXPECT_EQ(envelope["streamIntent"], test::hex32('9'));
  EXPECT_EQ(envelope["payload"], document);
  // The request id and the nonce are separate values, and the second exchange must draw a new
  // request id although it carries the same document.
  EXPECT_NE(envelope["requestId"], envelope["nonce"]);
  EXPECT_NE(lines[1]["requestId"], envelope["requestId"]);
}

TEST_F(PlayerControlTest, APassedDeadlineDialsNothing) {
  const Record record = open(targetOf(pair, host.port()));
  const auto outcome =
      finish(sessions->lanControl(record, statusDocument(record), platform::monotonicNow() - 1ms));
  EXPECT_EQ(outcome->word, "cancelled");
  EXPECT_EQ(host.connections(), 0u);
}

TEST_F(PlayerControlTest, AHostWithAnotherCertificateIsRefusedInTheHandshake) {
  const Record record = open(targetOf(pair, host.port()));
  // The first connection still gets the pinned certificate and succeeds; the second is shown
  // another one. One received line in total proves that the envelope is held back until the
  // certificate has been checked.
  host.swapCertificateAfter(1);
  EXPECT_EQ(finish(sessions->lanControl(record, statusDocument(record), std::nullopt))->word, "ok");
  EXPECT_EQ(finish(sessions->lanControl(record, statusDocument(record), std::nullopt))->word, "targetChanged");
  EXPECT_EQ(host.lines().size(), 1u) << "nothing is sent to the other host";
}

TEST_F(PlayerControlTest, TheSmartEngineRouteIsPinnedByTheFirstExchange) {
  struct Case {
    Engine engine;
    std::string presetLocal;
    std::string word;
  };
  const std::vector<Case> cases{
      {Engine::smart, "", "ok"},
      {Engine::smart, "10.0.0.9", "local_rtc_route_changed"},
      {Engine::native, "10.0.0.9", "ok"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.presetLocal + (item.engine == Engine::smart ? " smart" : " native"));
    const Record record = open(targetOf(pair, host.port()));
    record->engine = item.engine;
    record->localAddress = item.presetLocal;
    // The remote end is preset to the value the connection will really have, so the local end is
    // the one difference that can cause the refusal.
    record->remoteAddress = item.presetLocal.empty() ? "" : "127.0.0.1";
    EXPECT_EQ(finish(sessions->lanControl(record, statusDocument(record), std::nullopt))->word, item.word);
    if (item.engine == Engine::smart && item.presetLocal.empty()) {
      EXPECT_EQ(record->localAddress, "127.0.0.1");
      EXPECT_EQ(record->remoteAddress, "127.0.0.1");
      // A second exchange over the same route must pass, which shows the stored addresses are
      // compared and not merely set.
      EXPECT_EQ(finish(sessions->lanControl(record, statusDocument(record), std::nullopt))->word, "ok");
    }
    EXPECT_EQ(record->control, nullptr);
    // The cases share one computer id, so the old record has to go before the next case can open a
    // fresh one.
    sessions->dispose(*record);
    settle();
  }
}

TEST_F(PlayerControlTest, TheReportedInputsMustStayWithinTheGrant) {
  struct Case {
    const char* name;
    int granted;
    bool approvedBefore;
    int reported;
    const char* status;
    std::string word;
    int after;
  };
  // Inputs are compared as bit masks. Reported 2 fits in granted 3 and narrows it to 2, while
  // reported 3 against granted 2 brings an extra bit and is refused. After an approval even a
  // smaller mask is refused as stale, and a denial leaves the grant at 3.
  const std::vector<Case> cases{
      // The engine's reply check already refuses inputs the envelope did not carry.
      {"beyond the grant", 2, false, 3, "pending", "invalid_contract", 2},
      {"narrowed while pending", 3, false, 2, "pending", "ok", 2},
      {"narrowed by an approval", 3, false, 1, "approved", "ok", 1},
      {"fewer after approval", 3, true, 2, "approved", "staleAuthorization", 3},
      {"the same after approval", 3, true, 3, "approved", "ok", 3},
      {"narrower but denied", 3, false, 2, "denied", "ok", 3},
      {"a mask the wire cannot carry", 16, false, 3, "pending", "invalid_input_devices", 16},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    const Record record = open(targetOf(pair, host.port()));
    record->grantedInputs = item.granted;
    // An empty object is enough here, because a grant that holds a value marks the session as
    // approved before.
    if (item.approvedBefore) record->grant = Json::object();
    // Set while no exchange is running, since the host's handler reads answer without a lock.
    answer = {item.reported, item.status};
    // The last case ends before an answer matters: 16 cannot be written into the envelope. In both
    // refusals for bad inputs the granted mask must stay as it was.
    EXPECT_EQ(finish(sessions->lanControl(record, statusDocument(record), std::nullopt))->word, item.word);
    EXPECT_EQ(record->grantedInputs, item.after);
    EXPECT_EQ(record->control, nullptr);
    sessions->dispose(*record);
    settle();
  }
}

TEST_F(PlayerControlTest, TheWatchdogClosesAStalledExchangeAtTheTerminalDeadline) {
  platform::ScopedTestClock clock;
  stall = true;
  const Record record = open(targetOf(pair, host.port()));
  // The deadline is taken from the test clock, so the watchdog's 3 s pass when the test advances
  // the clock and not with real time.
  const auto outcome = start(sessions->lanControl(record, statusDocument(record), clock.now() + 3s));
  // Waits until the host has read the request. Without this the clock could be advanced while
  // still connecting, and the connection time-out would be tested instead of the watchdog.
  runUntil([&] { return host.lines().size() == 1 || outcome->done; });
  ASSERT_FALSE(outcome->done) << outcome->word;
  clock.advance(3s);
  runUntil([&] { return outcome->done; });
  EXPECT_EQ(outcome->word, "transport");
  EXPECT_TRUE(stall) << "the host never answered";
  // A watchdog close and a host that hangs up both give "transport"; this flag is what tells them
  // apart.
  EXPECT_FALSE(record->hostHungUp) << "the player closed it";
  EXPECT_EQ(record->control, nullptr);
}

// A host that reads the request and closes without a word refuses it; the
// next answered exchange forgets that.
TEST_F(PlayerControlTest, AHostThatHangsUpIsToldApartFromAnAnswer) {
  const Record record = open(targetOf(pair, host.port()));
  hangUp = true;
  EXPECT_EQ(finish(sessions->lanControl(record, statusDocument(record), std::nullopt))->word, "transport");
  EXPECT_TRUE(record->hostHungUp);
  hangUp = false;
  EXPECT_EQ(finish(sessions->lanControl(record, statusDocument(record), std::nullopt))->word, "ok");
  EXPECT_FALSE(record->hostHungUp);
}

TEST_F(PlayerControlTest, WhileQuittingNoSessionIsAskedForButStatusStillGoesOut) {
  const Record record = open(targetOf(pair, host.port()));
  sessions->quitting = true;
  Json request = wire::envelope("requestSession", record->target.localID);
  // Both entry points refuse requestSession on their own, so a caller that goes straight to
  // lanControl is stopped too. A status request to the same host passes afterwards.
  EXPECT_EQ(finish(sessions->control(record, request, std::nullopt))->word, "cancelled");
  EXPECT_EQ(finish(sessions->lanControl(record, request, std::nullopt))->word, "cancelled");
  EXPECT_EQ(host.connections(), 0u);
  EXPECT_EQ(finish(sessions->lanControl(record, statusDocument(record), std::nullopt))->word, "ok");
}

TEST_F(PlayerControlTest, ControlChecksTheDocumentBeforeDialling) {
  const Record record = open(targetOf(pair, host.port()));
  Json document = statusDocument(record);
  EXPECT_EQ(finish(sessions->control(record, document, std::nullopt))->word, "ok");
  // One unknown field makes the document invalid. The connection count stays at 1 from the valid
  // exchange before it, so the check happens before dialling.
  document["extra"] = true;
  EXPECT_EQ(finish(sessions->control(record, document, std::nullopt))->word, "invalid_request");
  EXPECT_EQ(host.connections(), 1u);
  sessions->dispose(*record);
  // The test still holds the record after dispose, but a disposed record may not start an
  // exchange.
  EXPECT_EQ(finish(sessions->control(record, statusDocument(record), std::nullopt))->word, "cancelled");
  EXPECT_EQ(host.connections(), 1u);
}

// The internet route: a pinned TLS host on the far end of an in-memory
// data channel.
class PlayerControlRtcTest : public PlayerSessionsFixture {
 public:
  // Serves one request on the server end; `reply` empty: stays silent.
  void serve(const test::smart::TestIdentity& presented, Json reply) {
    // The identity is captured by reference and has to outlive the thread; the callers pass shared
    // identities. The reply is moved into the thread, so the caller's value may go at once.
    server = std::thread([this, &presented, reply = std::move(reply)] {
      try {
        // The server end presents the given identity and expects the fixture's player fingerprint,
        // so both sides check each other's key.
        smart::ZYLSmartTLSChannel channel(wirePair.stream(test::smart::StreamPair::server), presented.identity,
                                          identity->fingerprint(), true, "player", smart::ZYLSmartFence::make());
        channel.start();
        received = smart::ZYLSmartControl::line(channel, smart::ZYLSmartControl::kLargestRequest);
        // The newline ends the document: control messages are read one line at a time.
        const std::string line = wire::encode(reply, wire::limit) + "\n";
        channel.send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
      } catch (...) {
        serverFailed = true;
      }
    });
  }
  void TearDown() override {
    // The thread uses wirePair and identity, so it is joined before the base teardown. A test that
    // has joined it already leaves it not joinable, and this does nothing.
    if (server.joinable()) server.join();
    PlayerSessionsFixture::TearDown();
  }
  DesktopSessions::StreamSource streams() {
    // Records the kind asked for and hands out the client end of the pair whose server end serve
    // uses.
    return [this](const std::string& kind) {
      kinds.push_back(kind);
      return wirePair.stream(test::smart::StreamPair::client);
    };
  }

  const test::smart::TestIdentity& hostIdentity = test::smart::sharedIdentity(test::smart::IdentityKind::device, 1);
  // Pins the fingerprint of hostIdentity, so a server that presents another identity fails the
  // handshake.
  test::PlayerPair pair{3, hostIdentity.fingerprint};
  test::smart::StreamPair wirePair;
  std::thread server;
  Json received;
  std::atomic<bool> serverFailed{false};
  std::vector<std::string> kinds;
};

TEST_F(PlayerControlRtcTest, ADocumentCrossesAPinnedControlStream) {
  const Record record = open(targetOf(pair));
  serve(hostIdentity, Json{{"status", "pending"}});
  const Json document = wire::envelope("sessionStatus", record->target.localID);
  const auto outcome = finish(sessions->rtcControl(record, document, streams()));
  ASSERT_EQ(outcome->word, "ok");
  EXPECT_EQ(outcome->reply, (Json{{"status", "pending"}}));
  // received is written by the server thread; joining first makes it complete and safe to read
  // here.
  server.join();
  // The document arrives as it was sent, without the outer envelope that the local network route
  // adds.
  EXPECT_EQ(received, document);
  EXPECT_EQ(kinds, std::vector<std::string>{"control"});
  EXPECT_TRUE(record->rtcControlSelected);
  EXPECT_EQ(record->smartControl, nullptr);
  EXPECT_TRUE(record->smartFence->current()) << "the exchange's fence is its own";
  EXPECT_GE(wirePair.ends(test::smart::StreamPair::client), 1) << "the stream is closed after the reply";
}

TEST_F(PlayerControlRtcTest, AnotherHostKeyEndsTheExchangeInTheHandshake) {
  const Record record = open(targetOf(pair));
  // The target pins shared identity 1 and the server presents identity 0.
  serve(test::smart::sharedIdentity(test::smart::IdentityKind::device, 0), Json{{"status", "pending"}});
  const auto outcome =
      finish(sessions->rtcControl(record, wire::envelope("sessionStatus", record->target.localID), streams()));
  // Matches the prefix, because the exact TLS failure word may differ; the whole word is printed
  // when the test fails.
  EXPECT_EQ(outcome->word.rfind("tls_", 0), 0u) << outcome->word;
  EXPECT_EQ(record->smartControl, nullptr);
}

// An internet session over the library doubles: its WebRTC connection is
// never established here, so the control route must refuse before it
// opens anything.
class PlayerControlInternetTest : public PlayerSessionsFixture {
 public:
  std::shared_ptr<smart::ZYLSmartInternetSession> internetSession() {
    return smart::ZYLSmartInternetSession::create(attempt.attempt(), smart::ZYLSmartOutputs{}, nullptr,
                                                  recorder.eventHandler(), recorder.streamHandler());
  }

  smart::test::InternetHarness harness;
  smart::test::ScriptedAttempt attempt{smart::test::snapshotFor("player")};
  smart::test::Recorder recorder;
  test::PlayerPair pair{3, std::string(64, 'a')};
};

TEST_F(PlayerControlInternetTest, WithoutAReadyConnectionNoControlStreamOpens) {
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "not yet established");
    const Record record = open(targetOf(pair));
    ASSERT_NE(record, nullptr);
    const auto session = internetSession();
    // Checks the starting point: a runtime exists but is not ready. Otherwise the refusal below
    // could have another cause.
    ASSERT_TRUE(session->runtime() && !session->runtime()->ready());
    // Taken before a possible close, so the calls made on this peer can still be looked up
    // afterwards.
    void* peer = harness.lastPeer();
    if (closed) session->close();
    // Giving the record an internet session makes control take the internet route instead of
    // dialling the target's port.
    record->internet = session;

    Json document = wire::envelope("sessionStatus", record->target.localID);
    document["requestId"] = test::hex32('3');
    EXPECT_EQ(finish(sessions->control(record, document, std::nullopt))->word, "rtc_control_closed");
    EXPECT_FALSE(record->rtcControlSelected);
    EXPECT_EQ(record->smartControl, nullptr);
    // The double logs its calls as text; none may begin with "open ", so the refusal came before a
    // stream was opened.
    for (const auto& call : harness.calls(peer)) EXPECT_NE(call.rfind("open ", 0), 0u) << call;
    sessions->dispose(*record);
    settle();
  }
}

}  // namespace
}  // namespace zyl::player
