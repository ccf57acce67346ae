/*
 * Takes the player's smart-engine sessions from configuration through start, negotiation, frames
 * and pauses to their end, against a scripted host on loopback. A test opens a session whose
 * preparation is held, writes the approved state straight into its record, then starts, feeds or
 * stops it while running the main queue. Commands arrive in answer() on the host's threads, so the
 * script and its log share one mutex. The manager's callbacks append to lists that the tests
 * compare whole. One derived fixture adds the ways a session ends, another the extension features.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio_output.hpp"
#include "platform/clock.hpp"
#include "platform/keychain.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "platform/notification_center.hpp"
#include "platform/pixel_buffer.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/session/tests/session_harness.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/secure-control/local_record.hpp"
#include "stream-player/peer/tests/support/scripted_host.hpp"
#include "stream-player/records/tests/support/player_pair.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/session/tests/session_test_support.hpp"
#include "stream-player/session/extension_features.hpp"
#include "stream-player/extensions/tests/support/answering_host.hpp"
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
namespace wire = smart::DesktopWire;
using Changes = std::vector<std::pair<std::string, std::string>>;

// Each id repeats a digit of its own, so a document that carries one id in the place of another
// shows up as a mismatch.
const std::string kSessionID = test::hex32('1');
const std::string kGeneration = test::hex32('2');
const std::string kSourceGeneration = test::hex32('3');
const std::string kRequestID = test::hex32('9');
const std::string kUnknown = "Status belum diketahui";
const std::string kReleasedID = "Koneksi pulih. Aktifkan Capture input untuk melanjutkan kendali.";
const std::string kReleasedEN = "Connection restored. Enable Capture input to resume control.";

// The result of one task as plain data: `done` tells a finished task from one still waiting,
// `word` is "ok" or names the failure, and `reply` is filled only by a task that returns a value.
struct Outcome {
  bool done = false;
  std::string word;
  Json reply;
};

// Wraps a task so that its failure ends up as a word instead of leaving the coroutine as an
// exception. The outcome is shared, so the wrapper can still write to it when the caller has given
// up waiting.
template <class T>
Task<> capture(Task<T> task, std::shared_ptr<Outcome> outcome) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
    } else {
      outcome->reply = co_await task;
    }
    outcome->word = "ok";
  } catch (...) {
    outcome->word = test::failureWord(std::current_exception());
  }
  // Set last, after the word and the reply, because finish() stops running the queue as soon as it
  // sees this.
  outcome->done = true;
}

// Keeps a step waiting on a signal that no test here gives. A session's preparation therefore
// never completes and cannot overwrite what the test writes into the record.
Task<> heldOpen(platform::OneShot<bool> until) { co_await until; }

// The features of a session as the session manager sees them.
struct Features final : SessionFeatures {
  int closes = 0;
  int frames = 0;
  std::vector<bool> pauses;
  void close() override { ++closes; }
  void markFrame(platform::Nanoseconds) override { ++frames; }
  void setPaused(bool paused) override { pauses.push_back(paused); }
};

// The host's encoder as the library double needs it: no hooks.
struct SilentEncoder final : smart::ZYLSmartEncoder {
  zyl_webrtc_video_backend encoderHooks() const override { return {}; }
};

// A player whose sessions wait in their preparation while each test gives
// them the state it needs, against a scripted host on loopback that answers
// "desktop" envelopes and, when it holds one, carries negotiation documents
// into a host-role smart session.
class PlayerSmartTest : public testing::Test {
 public:
  void SetUp() override {
    // Tests replace `sessions` and then call SetUp again, so it installs the steps and callbacks
    // on whichever manager is current. It does not clear the recorded lists or counters. The
    // language is set back too, which matters after a test that switched to English.
    host::HostLocalization::select(host::HostLanguagePreference::indonesian);
    sessions->steps.prepareMedia = [this](Record, auto, auto) { return heldOpen(hold); };
    sessions->changed = [this](const std::string& id, const std::string& text) { changes.emplace_back(id, text); };
    sessions->ended = [this](const std::string& id, const std::string& status) { endings.emplace_back(id, status); };
    sessions->ready = [this](const std::string& id, const std::string& name) { readies.emplace_back(id, name); };
    // Every player made here plays into the one shared output, so a test can read the volume
    // there, and the counter shows whether a start asked for a player at all.
    sessions->smartAudioPlayer = [this] {
      ++audioPlayers;
      return std::make_shared<core::ZYLOpusPlayer>(core::ZYLOpusPlayer::PCMChannels{2}, output);
    };
  }
  void TearDown() override {
    // A test may have let the manager go already, so it can be null here.
    if (sessions) sessions->shutdown();
    {
      // The host's threads read this pointer while they answer, so it is used under their mutex.
      std::lock_guard lock(mutex);
      if (hostSession) hostSession->close();
    }
    // Exchanges still waiting for the network end on this queue, which
    // goes with the test: the records they hold must go first.
    const auto limit = std::chrono::steady_clock::now() + 15s;
    // Runs the queue until no opened record is alive any more, or for fifteen seconds at most. The
    // records are watched through weak pointers, which do not prolong their lives.
    while (std::chrono::steady_clock::now() < limit &&
           std::any_of(opened.begin(), opened.end(), [](const auto& weak) { return !weak.expired(); }))
      settle();
    settle();
  }

  // What the scripted host answers for one "desktop" payload.
  std::optional<Json> answer(const Json& payload, const std::string& playerKey) {
    const std::string command = payload.value("command", "");
    std::unique_lock lock(mutex);
    // Logged before any decision, so commands answered with "not_ready" or not answered at all are
    // counted as well, each exchange with the time it came.
    commands.push_back(payload);
    exchangeTimes.push_back(platform::monotonicNow());
    if (command == "localRtcExchange") {
      // Each "not_ready" uses up one: with 3, the first three exchanges are put off and the fourth
      // is answered. A million lasts for a whole test.
      if (notReady > 0) {
        --notReady;
        return Json{{"status", "not_ready"}};
      }
      // The helper builds a command, so the two members that belong to a command are taken off
      // before the rest serves as a reply.
      Json reply = wire::envelope("x", "x");
      reply.erase("command");
      reply.erase("receiverId");
      reply["product"] = "ZYL Stream Host";
      reply["status"] = "ok";
      reply["hostId"] = exchangeHost;
      // Copied while the lock is still held, since it is applied after the lock may have been
      // released.
      const Json altered = exchangeChanges;
      if (auto session = hostSession) {
        // The negotiation runs without the lock, so the test and other exchanges can use the
        // script meanwhile. The local shared pointer keeps the session alive even when the test
        // takes it out of the script.
        lock.unlock();
        reply["exchange"] = session->exchangeFrame(payload.at("exchange"), playerKey);
      } else {
        // Without a host session the document comes back wrapped, so a test can tell that its own
        // document made the round trip.
        reply["exchange"] = Json{{"echo", payload.at("exchange")}};
      }
      // Applied last, so a case can replace any member of the reply, including the exchange
      // itself, or add one that does not belong.
      for (const auto& [key, value] : altered.items()) reply[key] = value;
      return reply;
    }
    const auto scripted = statusReplies.find(command);
    // A command without a scripted reply gets none: the empty result passes through the handler
    // and no line is produced for the host to send.
    if (scripted == statusReplies.end()) return std::nullopt;
    return scripted->second;
  }

  // The pairing's target, completed with the player's identity and trust store and pointed at the
  // port on which the scripted host listens.
  DesktopTarget targetOf() {
    DesktopTarget target = pair.target();
    target.identity = identity;
    target.store = core::ZYLTrustStore::create("com.zyl.test.player");
    target.computer.controlPort = host.port();
    return target;
  }
  Record open(std::optional<DesktopTarget> target = std::nullopt) {
    sessions->request(target ? *target : targetOf(), smart::DesktopMediaProfile(1920, 1080, 60, 20, "normal", "auto"),
                      PlayerStreamingPreferences{}, std::nullopt);
    // Lets the request run as far as the held preparation; after that the record is registered and
    // waits for the test to fill it in.
    settle();
    Record record = sessions->context("computer-1");
    opened.push_back(record);
    return record;
  }
  static Json smartMedia(const std::string& codec = "h264") {
    // The media document is the harness's own player configuration with another codec, so it has
    // all the members the configuration expects.
    Json media = smart::test::localConfig("player").at("media");
    media["codec"] = codec;
    return media;
  }
  static Json source() {
    return Json{{"id", "default"}, {"generation", kSourceGeneration}, {"name", "Layar kerja"}, {"x", 0}, {"y", 0},
                {"width", 2560},   {"height", 1440},                   {"dpi", 109},               {"rotation", 0}};
  }
  // The host's lease of `record` in `status`.
  static Json lease(const DesktopSessions::Context& record, const std::string& status = "approved") {
    // Reads the media document and the source from the record, so both must be set before. In
    // sign-in mode the scopes turn round: no audio, but input.
    return Json{{"product", "ZYL Stream Host"},
                {"protocolVersion", 3},
                {"desktopVersion", 3},
                {"status", status},
                {"localEngine", "smart"},
                {"smartMedia", *record.smartMedia},
                {"hostId", "host-1"},
                {"clientRequestId", record.clientID},
                {"requestId", kRequestID},
                {"sessionId", kSessionID},
                {"authorizationGeneration", kGeneration},
                {"transportToken", "42"},
                {"enginePort", 48300},
                {"expiresInMs", 30'000},
                {"grantedScopes", {{"video", true}, {"audio", !record.windowsSignIn}, {"input", record.windowsSignIn}}},
                {"source", record.source}};
  }
  // An approved smart session, its engine not started yet.
  void approve(const Record& record, const std::string& codec = "h264") {
    // Fills in by hand what the preparation and the host's answers would have brought. It also
    // rewrites these fields on a record already used, which lets one record serve several cases.
    record->engine = Engine::smart;
    record->source = source();
    record->media = smart::DesktopMediaProfile(1920, 1080, 60, 20, "normal", "h264");
    record->smartMedia = smartMedia(codec);
    record->requestID = kRequestID;
    record->enginePort = 48300;
    record->sessionID = kSessionID;
    record->generation = kGeneration;
    record->localAddress = "127.0.0.1";
    record->remoteAddress = "127.0.0.1";
    // Last, because the lease is built from the source, the media document and the sign-in flag as
    // they stand in the record now.
    record->grant = lease(*record);
  }
  // The host's side of `record`'s smart session, serving the exchanges.
  void hostFor(const Record& record) {
    // The host's configuration is the player's own with the role changed, so both sides agree on
    // ids, times and media. The record must have been approved, since its grant is read here.
    Json config = DesktopSessions::smartConfiguration(*record, platform::monotonicNow());
    config["role"] = "host";
    auto session = smart::ZYLSmartLocalSession::create(
        std::move(config), *record->grant, smart::ZYLSmartFence::make(), {}, [] {}, {},
        [](const std::shared_ptr<smart::ZYLSmartSession>&) { return std::make_shared<SilentEncoder>(); },
        hostEvents.eventHandler(), hostEvents.streamHandler());
    // The harness is asked right after the creation, before a player session could become the
    // latest peer.
    hostPeer = harness.lastPeer();
    // The session is created without the lock and only published under it; from then on answer()
    // carries exchanges into it instead of echoing them.
    std::lock_guard lock(mutex);
    hostSession = std::move(session);
  }

  template <class T>
  std::shared_ptr<Outcome> finish(Task<T> task, platform::ScopedTestClock* clock = nullptr) {
    // Runs the queue until the task has ended and returns its word and reply. With a test clock
    // the waiting passes in that clock's steps. A task that does not end in time leaves `done`
    // false and the word empty.
    auto outcome = std::make_shared<Outcome>();
    // The wrapper is kept for the life of the fixture, so a task that is still waiting is not
    // destroyed when this call returns.
    running.push_back(capture(std::move(task), outcome));
    runUntil([&] { return outcome->done; }, clock);
    return outcome;
  }
  // A started smart session whose exchanges the host keeps answering
  // "not_ready".
  Record started() {
    // With every exchange put off the session cannot connect, yet the start itself succeeds.
    // Events and frames then come from the test alone.
    script([&] { notReady = 1'000'000; });
    const Record record = open();
    approve(record);
    const auto outcome = finish(sessions->startSmart(record));
    EXPECT_EQ(outcome->word, "ok");
    // Remembered at once, while this session is the latest; library events are later emitted
    // through it.
    playerPeer = harness.lastPeer();
    return record;
  }
  void runUntil(const std::function<bool()>& done, platform::ScopedTestClock* clock = nullptr,
                platform::Nanoseconds step = 10ms) {
    test::runQueueUntil(queue, done, clock, step, 30s);
  }
  void settle() { test::settleQueue(queue); }
  // Sixteen by sixteen pixels in a new object each time, so a test can tell by the pointer which
  // frame is being shown.
  static core::ZYLVideoFrame::Ptr frame() {
    return std::make_shared<const core::ZYLVideoFrame>(platform::PixelBuffer::create(platform::kPixelFormatBGRA, 16, 16),
                                                       1, false, 0, std::nullopt);
  }
  // The host's script is read on its own threads.
  void script(const std::function<void()>& change) {
    // The change runs with the mutex held, and the mutex is not recursive, so it must not call
    // sent() or script() itself.
    std::lock_guard lock(mutex);
    change();
  }
  // Counts the commands that have arrived so far; it waits for none, so a test runs the queue
  // until the command can have come.
  std::size_t sent(const std::string& command) {
    std::lock_guard lock(mutex);
    std::size_t count = 0;
    for (const auto& payload : commands) count += payload.value("command", "") == command ? 1 : 0;
    return count;
  }

  test::TempFolder folder;
  // The two environments come before the members that build stores and identities, as members are
  // made in order of declaration. Files and keys of a test thus stay inside its folder.
  test::ScopedEnvironment config{"XDG_CONFIG_HOME", folder.path().string()};
  test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keychain").string()};
  smart::test::SessionHarness harness;
  smart::test::Recorder hostEvents;
  platform::TestMainQueue queue;

  // Guards the script and its log, from `commands` down to `hostSession`: the test's thread writes
  // them while the host's threads read and append.
  std::mutex mutex;
  std::vector<Json> commands;
  std::vector<platform::Nanoseconds> exchangeTimes;
  int notReady = 0;
  std::string exchangeHost = "host-1";
  // Empty by default, so a reply goes out as built.
  Json exchangeChanges = Json::object();
  std::map<std::string, Json> statusReplies;
  std::shared_ptr<smart::ZYLSmartLocalSession> hostSession;
  void* hostPeer = nullptr;
  void* playerPeer = nullptr;

  // Declared after the script and its mutex and so destroyed before them, since its threads use
  // both. Envelopes other than "desktop" get the reply "cancelled"; a "desktop" payload goes
  // through answer() and comes back authorised.
  test::ScriptedHost host{[this](const Json& envelope, std::size_t, const std::string& playerKey)
                              -> std::optional<std::string> {
    if (envelope.value("command", "") != "desktop") {
      return test::ScriptedHost::line(test::ScriptedHost::reply(envelope, "cancelled", playerKey));
    }
    const auto payload = answer(envelope.at("payload"), playerKey);
    if (!payload) return std::nullopt;
    Json reply = test::ScriptedHost::reply(envelope, "authorized", playerKey);
    reply["inputDevices"] = host::ZYLLocalInputFlags::json(3);
    reply["payload"] = *payload;
    return test::ScriptedHost::line(reply);
  }};
  // Needs the host's key, so the host has to be built first. The sessions trust this key and no
  // other for "computer-1".
  test::PlayerPair pair{3, host.hostKey()};
  std::shared_ptr<core::ZYLDeviceIdentity> identity = std::make_shared<core::ZYLDeviceIdentity>(
      "com.zyl.test.player", platform::Keychain(folder.path() / "player-keys"));
  // One output for all players, on a clock moved by hand, so nothing depends on a sound device and
  // the volume can be read at any time.
  std::shared_ptr<platform::NullAudioOutput> output =
      std::make_shared<platform::NullAudioOutput>(2, platform::NullAudioOutput::Clock::manual);
  std::shared_ptr<DesktopSessions> sessions = DesktopSessions::create(28011);
  platform::OneShot<bool> hold;
  std::vector<Task<>> running;
  int audioPlayers = 0;
  Changes changes;
  Changes endings;
  Changes readies;
  // Set from within a callback and watched by the test that lets callbacks end the manager.
  bool fired = false;
  // Weak, so TearDown can watch the records disappear without holding them itself.
  std::vector<std::weak_ptr<DesktopSessions::Context>> opened;
};

TEST_F(PlayerSmartTest, TheConfigurationTakesTheShorterTimeAndTheCodecsFormats) {
  const Record record = open();
  approve(record);
  const platform::Nanoseconds now = record->deadline - 40s;
  // The expected document is built through the same checked JSON that the product code uses, from
  // the mask a codec should ask for.
  const auto formats = [](int mask) { return smart::ZYLSmartJSON::checked(Json{{"op", "formats"}, {"mask", mask}}); };
  struct Case {
    const char* name;
    std::function<void(DesktopSessions::Context&)> change;
    // How far before the record's deadline the configuration is made.
    platform::Nanoseconds left;
    std::string word;
    std::function<void(const Json&)> expect;
  };
  // The remaining time is the smaller of the lease and the time to the deadline: 500 ms against 40
  // s gives 500, 500 ms against 300 ms gives 300. With 900 µs no whole millisecond is left, and
  // the empty grant shows the order of checks: had it been read, the word would be
  // "invalid_request".
  const std::vector<Case> cases{
      {"the lease is shorter", [](auto& r) { (*r.grant)["expiresInMs"] = 500; }, 40s, "ok",
       [](const Json& c) { EXPECT_EQ(c.at("remaining_ms"), 500); }},
      {"the start deadline is nearer", [](auto& r) { (*r.grant)["expiresInMs"] = 500; }, 300ms, "ok",
       [](const Json& c) { EXPECT_EQ(c.at("remaining_ms"), 300); }},
      {"under a millisecond, the lease is never read", [](auto& r) { r.grant = Json::object(); }, 900us,
       "local_rtc_expired", nullptr},
      {"no lease time", [](auto& r) { r.grant->erase("expiresInMs"); }, 40s, "invalid_request", nullptr},
      {"a lease over a minute", [](auto& r) { (*r.grant)["expiresInMs"] = 60'001; }, 40s, "invalid_request", nullptr},
      {"an empty codec", [](auto& r) { (*r.smartMedia)["codec"] = ""; }, 40s, "invalid_request", nullptr},
      {"a codec over 128 bytes", [](auto& r) { (*r.smartMedia)["codec"] = std::string(129, 'h'); }, 40s,
       "invalid_request", nullptr},
      {"a source without a generation", [](auto& r) { r.source.erase("generation"); }, 40s, "invalid_request",
       nullptr},
      {"h264", [](auto&) {}, 40s, "ok",
       [&](const Json& c) {
         // The exact number of members catches one added by mistake; the sign-in case below has
         // one more, its flag.
         EXPECT_EQ(c.size(), 17u);
         EXPECT_EQ(c.at("video_formats"), formats(2));
         EXPECT_EQ(c.at("local_addresses"), Json::array({"127.0.0.1"}));
         EXPECT_EQ(c.at("player_fingerprint"), identity->fingerprint());
         EXPECT_EQ(c.at("source_generation"), kSourceGeneration);
         EXPECT_EQ(c.at("role"), "player");
       }},
      {"hevc", [](auto& r) { (*r.smartMedia)["codec"] = "hevc"; }, 40s, "ok",
       [&](const Json& c) { EXPECT_EQ(c.at("video_formats"), formats(8)); }},
      {"av1 and anything else ask for 256", [](auto& r) { (*r.smartMedia)["codec"] = "av1"; }, 40s, "ok",
       [&](const Json& c) { EXPECT_EQ(c.at("video_formats"), formats(256)); }},
      {"sign-in mode", [](auto& r) { r.windowsSignIn = true; }, 40s, "ok",
       [](const Json& c) {
         EXPECT_EQ(c.size(), 18u);
         EXPECT_EQ(c.at("windows_sign_in"), true);
       }},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    // Approving again undoes what the previous case changed. The sign-in flag is not among the
    // fields it writes, so the next line resets it by hand.
    approve(record);
    record->windowsSignIn = false;
    item.change(*record);
    std::string word = "ok";
    Json made;
    try {
      made = DesktopSessions::smartConfiguration(*record, record->deadline - item.left);
    } catch (...) {
      word = test::failureWord(std::current_exception());
    }
    // The word is compared first; cases that expect a failure have no check of the document, hence
    // the null test below.
    EXPECT_EQ(word, item.word);
    if (item.expect && word == "ok") item.expect(made);
  }
  (void)now;
}

TEST_F(PlayerSmartTest, AStartIsRefusedUnlessTheApprovalStillHolds) {
  struct Case {
    const char* name;
    std::function<void(PlayerSmartTest&, const Record&)> change;
    std::string word;
  };
  // Each case spoils one thing the start depends on. The words tell the groups apart: a session
  // that is gone is cancelled, a missing piece is a matter of permission, and time and trust have
  // words of their own.
  const std::vector<Case> cases{
      {"closing", [](auto&, const Record& r) { r->closing = true; }, "cancelled"},
      {"no longer registered", [](PlayerSmartTest& t, const Record&) { t.sessions->shutdown(); }, "cancelled"},
      {"no media document", [](auto&, const Record& r) { r->smartMedia.reset(); }, "local_rtc_permission"},
      {"no lease", [](auto&, const Record& r) { r->grant.reset(); }, "local_rtc_permission"},
      {"no local address", [](auto&, const Record& r) { r->localAddress.clear(); }, "local_rtc_permission"},
      {"no remote address", [](auto&, const Record& r) { r->remoteAddress.clear(); }, "local_rtc_permission"},
      {"fenced", [](auto&, const Record& r) { r->smartFence->close(); }, "local_rtc_permission"},
      {"the deadline passed", [](auto&, const Record& r) { r->deadline = platform::monotonicNow(); },
       "local_rtc_expired"},
      // Last: the pair stays revoked.
      {"the host's trust record revoked", [](PlayerSmartTest& t, const Record&) { t.pair.revoke(); },
       "staleAuthorization"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    script([&] { notReady = 1'000'000; });
    const Record record = open();
    approve(record);
    item.change(*this, record);
    EXPECT_EQ(finish(sessions->startSmart(record))->word, item.word);
    // The refusal has to come before anything was made: no smart session and no audio player may
    // be left behind.
    EXPECT_EQ(record->smart, nullptr);
    EXPECT_EQ(audioPlayers, 0);
    // A closed, fenced or shut-down session cannot be reopened, so the next case gets a new
    // manager, and SetUp connects its callbacks again.
    sessions->shutdown();
    sessions = DesktopSessions::create(28011);
    SetUp();
  }
}

TEST_F(PlayerSmartTest, AStartCreatesTheSessionOnceWithTheAudioItNeeds) {
  struct Case {
    const char* name;
    bool paused;
    bool signIn;
    int players;
    float volume;
  };
  // The sign-in row expects the volume untouched at 1, because no player exists that could set it.
  const std::vector<Case> cases{
      {"playing", false, false, 1, 1.0f},
      {"paused before the start stays silent", true, false, 1, 0.0f},
      {"the sign-in screen has no sound", false, true, 0, 1.0f},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    audioPlayers = 0;
    // Back to full volume before each case, so the silence in the paused case can only come from
    // that case's own pause.
    output->setVolume(1.0f);
    script([&] { notReady = 1'000'000; });
    const Record record = open();
    approve(record);
    if (item.signIn) {
      record->windowsSignIn = true;
      // The lease depends on the sign-in flag, which approve() did not see yet, so it is built
      // again to grant input and no audio.
      record->grant = lease(*record);
    }
    // Paused before a player exists, so there is nothing to silence yet; the start has to carry
    // the pause over to the player it makes.
    if (item.paused) sessions->pause("computer-1", true);
    EXPECT_EQ(finish(sessions->startSmart(record))->word, "ok");
    ASSERT_NE(record->smart, nullptr);
    EXPECT_NE(record->mailbox, nullptr);
    EXPECT_EQ(audioPlayers, item.players);
    EXPECT_EQ(record->smartAudio != nullptr, item.players == 1);
    EXPECT_EQ(output->volume(), item.volume);
    if (item.paused) {
      sessions->pause("computer-1", false);
      EXPECT_EQ(output->volume(), 1.0f) << "a resume brings the sound back";
    }
    EXPECT_EQ(finish(sessions->startSmart(record))->word, "local_rtc_permission") << "a second start";
    sessions->shutdown();
    sessions = DesktopSessions::create(28011);
    SetUp();
  }
}

TEST_F(PlayerSmartTest, ASessionNegotiatesWithTheHostAndShowsItsFrames) {
  const Record record = open();
  approve(record);
  // From here on the exchanges go to a real host-role session, so the two sides negotiate with
  // each other through the scripted connection.
  hostFor(record);
  // Without a name the session is announced as "Monitor utama" instead of "Layar kerja". The grant
  // was copied earlier and still has the name.
  record->source.erase("name");
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_EQ(finish(sessions->startSmart(record))->word, "ok");
  runUntil([&] { return record->rtc() && record->rtc()->established(); });
  ASSERT_TRUE(hostEvents.waitForName("media_ready"));
  std::shared_ptr<smart::ZYLSmartSession> hostRuntime;
  {
    // The pointer is copied under the lock and used without it afterwards.
    std::lock_guard lock(mutex);
    hostRuntime = hostSession->runtime();
  }
  // A picture is submitted at each turn and not just once, so the test does not depend on the very
  // first one getting through.
  runUntil([&] {
    hostRuntime->submitVideo(platform::PixelBuffer::create(platform::kPixelFormatBGRA, 32, 16), [] {});
    return record->active;
  });
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
  std::cout << "start to first frame: " << elapsed.count() << " ms\n";
  const auto shown = record->presentation->frame.current();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->width(), 32);
  EXPECT_EQ(shown->sessionToken, 0u);
  EXPECT_FALSE(shown->generation.has_value());
  EXPECT_EQ(*record->presentation->mediaSummary.current(), "ZYL Smart Engine · " + record->media->summary());
  // Further pictures after the first must not announce the session as ready again.
  for (int more = 0; more < 3; ++more) {
    hostRuntime->submitVideo(platform::PixelBuffer::create(platform::kPixelFormatBGRA, 32, 16), [] {});
    std::this_thread::sleep_for(5ms);
    settle();
  }
  EXPECT_EQ(readies, (Changes{{"computer-1", "Monitor utama"}})) << "ready once, named by the source or not";
  EXPECT_GE(sent("localRtcExchange"), 1u);

  // A renegotiation has 6 s of its own, even after the start deadline.
  std::shared_ptr<smart::ZYLSmartLocalSession> served;
  {
    std::lock_guard lock(mutex);
    // Taking the host session out of the script makes answer() echo, so the next exchange has a
    // reply known in advance.
    served = std::exchange(hostSession, nullptr);
  }
  // The deadline is now a second in the past. An exchange before the connection would expire here,
  // but this one must still succeed.
  record->deadline = platform::monotonicNow() - 1s;
  const auto renegotiated = finish(sessions->exchangeSmart(record, Json{{"type", "offer"}}));
  EXPECT_EQ(renegotiated->word, "ok");
  EXPECT_EQ(renegotiated->reply, (Json{{"echo", {{"type", "offer"}}}}));
  // TearDown closes the session it finds in the script, and this one was taken out, so it is
  // closed here.
  served->close();
}

TEST_F(PlayerSmartTest, AHostThatIsNotReadyIsAskedAgainWithTheSameCommand) {
  // The pauses between the attempts pass on this clock, which finish() moves on, so the test need
  // not really wait for them.
  platform::ScopedTestClock clock;
  const Record record = open();
  approve(record);
  script([&] { notReady = 3; });
  const auto outcome = finish(sessions->exchangeSmart(record, Json{{"type", "offer"}, {"sdp", "v=0"}}), &clock);
  ASSERT_EQ(outcome->word, "ok");
  EXPECT_EQ(outcome->reply, (Json{{"echo", {{"type", "offer"}, {"sdp", "v=0"}}}}));
  std::lock_guard lock(mutex);
  // Three answers of "not_ready" and the one that succeeds make four commands. They must be equal
  // in every member, so the host can recognise the repeats as one request.
  ASSERT_EQ(commands.size(), 4u);
  for (std::size_t i = 1; i < commands.size(); ++i) {
    EXPECT_EQ(commands[i], commands[0]);
    // The times are those at which the host got the commands, so the gap covers the pause and the
    // way there.
    EXPECT_GE(exchangeTimes[i] - exchangeTimes[i - 1], 200ms);
  }
  EXPECT_EQ(commands[0].at("command"), "localRtcExchange");
  EXPECT_EQ(commands[0].at("receiverId"), "player-1");
}

TEST_F(PlayerSmartTest, ExchangeRepliesAreCheckedAndTheStartDeadlineHolds) {
  struct Case {
    const char* name;
    std::function<void(PlayerSmartTest&, const Record&)> change;
    std::string word;
    std::size_t sent;
  };
  // The last column separates the two kinds of failure: a bad reply costs one exchange and is not
  // asked for again, while an expired, fenced or closing session sends nothing.
  const std::vector<Case> cases{
      {"another host", [](PlayerSmartTest& t, const Record&) { t.exchangeHost = "host-2"; }, "local_rtc_exchange", 1},
      {"not ok", [](PlayerSmartTest& t, const Record&) { t.exchangeChanges = {{"status", "failed"}}; },
       "local_rtc_exchange", 1},
      {"a member too many", [](PlayerSmartTest& t, const Record&) { t.exchangeChanges = {{"extra", 1}}; },
       "invalid_request", 1},
      {"another product", [](PlayerSmartTest& t, const Record&) { t.exchangeChanges = {{"product", "Other"}}; },
       "unsupported", 1},
      {"no document", [](PlayerSmartTest& t, const Record&) { t.exchangeChanges = {{"exchange", "x"}}; },
       "invalid_request", 1},
      {"the start deadline passed", [](auto&, const Record& r) { r->deadline = platform::monotonicNow(); },
       "local_rtc_expired", 0},
      {"fenced", [](auto&, const Record& r) { r->smartFence->close(); }, "staleAuthorization", 0},
      {"closing", [](auto&, const Record& r) { r->closing = true; }, "cancelled", 0},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    // The script outlives a case, so the host's name and the alterations go back to normal before
    // the next one.
    script([&] { exchangeHost = "host-1"; });
    script([&] { exchangeChanges = Json::object(); });
    {
      std::lock_guard lock(mutex);
      commands.clear();
    }
    const Record record = open();
    approve(record);
    // Applied under the lock, as most cases change the script; the changes to the record do not
    // need it.
    script([&] { item.change(*this, record); });
    EXPECT_EQ(finish(sessions->exchangeSmart(record, Json{{"type", "offer"}}))->word, item.word);
    EXPECT_EQ(sent("localRtcExchange"), item.sent);
    // Frees "computer-1", so the next case can open a record of its own.
    sessions->dispose(*record);
  }
}

TEST_F(PlayerSmartTest, FramesAreShownOnlyWhileTheSessionMayShowThem) {
  struct Case {
    const char* name;
    std::function<void(PlayerSmartTest&, const Record&)> hide;
    std::function<void(PlayerSmartTest&, const Record&)> show;
  };
  // A case without a second function has no way back, so it checks only that the frame stays
  // hidden.
  const std::vector<Case> cases{
      {"paused", [](PlayerSmartTest& t, const Record&) { t.sessions->pause("computer-1", true); },
       [](PlayerSmartTest& t, const Record&) { t.sessions->pause("computer-1", false); }},
      {"stopping", [](auto&, const Record& r) { r->stopping = true; }, [](auto&, const Record& r) { r->stopping = false; }},
      // Closing is for good.
      {"closing", [](auto&, const Record& r) { r->closing = true; }, nullptr},
      // Only a bound session recovers: this one stays hidden.
      {"recovering",
       [](PlayerSmartTest& t, const Record& r) {
         t.harness.emit(t.playerPeer, R"({"event":"recovering"})");
         t.runUntil([&] { return r->rtc()->recovering(); });
       },
       nullptr},
      {"fenced", [](auto&, const Record& r) { r->smartFence->close(); }, nullptr},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    readies.clear();
    const Record record = started();
    ASSERT_NE(record->mailbox, nullptr);
    item.hide(*this, record);
    // The frame goes in through the mailbox, as a decoder's would, and reaches the presentation
    // when the queue runs.
    record->mailbox->offer(frame());
    settle();
    EXPECT_EQ(record->presentation->frame.current(), nullptr);
    EXPECT_FALSE(record->active) << "a hidden frame is not the first frame";
    EXPECT_TRUE(readies.empty());
    if (item.show) {
      item.show(*this, record);
      // A new frame is offered after the session may show again. Comparing the pointer proves that
      // this one is shown and not the hidden one from before.
      const auto shown = frame();
      record->mailbox->offer(shown);
      settle();
      EXPECT_EQ(record->presentation->frame.current(), shown);
      EXPECT_TRUE(record->active);
      EXPECT_EQ(readies.size(), 1u);
    }
    sessions->shutdown();
    sessions = DesktopSessions::create(28011);
    SetUp();
  }
}

TEST_F(PlayerSmartTest, RecoveredInputDropsTheFeaturesUntilTheNextFrame) {
  for (const auto language : {host::HostLanguagePreference::indonesian, host::HostLanguagePreference::english}) {
    const Record record = started();
    int starts = 0;
    auto features = std::make_shared<Features>();
    // Replaces the real start of the features with one that puts the double in place and stays
    // unfinished, so the test counts starts and closings without an extension channel.
    sessions->steps.startFeatures = [&](Record started) {
      ++starts;
      started->features = features;
      return heldOpen(hold);
    };
    record->mailbox->offer(frame());
    settle();
    ASSERT_EQ(starts, 1);
    EXPECT_EQ(features->frames, 0) << "marked by the start, not the delivery";
    record->mailbox->offer(frame());
    settle();
    EXPECT_EQ(starts, 1) << "features that exist are not started again";
    EXPECT_EQ(features->frames, 1);

    // Chosen after the session has started but before the event, so the text has to be made in the
    // language of that moment.
    host::HostLocalization::select(language);
    // Released input closes the features and forgets the last frame. The session itself goes on:
    // the next frame starts the features again without a second "ready".
    harness.emit(playerPeer, R"({"event":"input_released"})");
    runUntil([&] { return !changes.empty(); });
    EXPECT_EQ(changes.back().second,
              language == host::HostLanguagePreference::english ? kReleasedEN : kReleasedID);
    EXPECT_EQ(record->features, nullptr);
    EXPECT_EQ(features->closes, 1);
    EXPECT_FALSE(record->lastFrame.has_value());
    record->mailbox->offer(frame());
    settle();
    EXPECT_EQ(starts, 2) << "the next frame starts them again";
    EXPECT_EQ(readies.size(), 1u);

    changes.clear();
    readies.clear();
    sessions->shutdown();
    sessions = DesktopSessions::create(28011);
    SetUp();
  }
}

TEST_F(PlayerSmartTest, TheEndOfTheMediaLetsTheHostSayHowTheSessionEnded) {
  const Record record = started();
  // The event says that the media ended but not why. The session asks for its status once and
  // takes the ending from this lease.
  script([&] { statusReplies["sessionStatus"] = lease(*record, "stopped"); });
  harness.emit(playerPeer, R"({"event":"media_ended"})");
  runUntil([&] { return !endings.empty(); });
  EXPECT_EQ(endings, (Changes{{"computer-1", "stopped"}}));
  EXPECT_EQ(changes, (Changes{{"computer-1", "Sesi berakhir"}})) << "the cancelled road stays silent";
  EXPECT_EQ(sessions->context("computer-1"), nullptr);
  EXPECT_TRUE(record->paused);
  EXPECT_EQ(sent("sessionStatus"), 1u);
}

TEST_F(PlayerSmartTest, ASessionWithoutItsIdFailsOnceWhenItsConnectionCloses) {
  const Record record = started();
  // Without a session id the host cannot be asked how it ended, so the closed connection itself
  // counts as the failure.
  record->sessionID.clear();
  harness.emit(playerPeer, R"({"event":"closed"})");
  runUntil([&] { return !changes.empty(); });
  // The same event again on a session that has already failed must not report a second text.
  harness.emit(playerPeer, R"({"event":"closed"})");
  settle();
  EXPECT_EQ(changes, (Changes{{"computer-1", "Koneksi terputus"}}));
  EXPECT_FALSE(record->acceptsCallbacks);
  EXPECT_EQ(sent("sessionStatus"), 0u);
}

TEST_F(PlayerSmartTest, OnlyARewriteOfThisHostsRecordInThisStoreFencesTheSession) {
  struct Case {
    const char* name;
    platform::UserInfo info;
    bool fenced;
  };
  const std::string own = test::key64('b');
  // The notice is about this session only when identity, role and key all match; each of the first
  // four cases breaks one of the three.
  const std::vector<Case> cases{
      {"another identity", {{"identityKey", test::key64('c')}, {"role", "player"}, {"key", host.hostKey()}}, false},
      {"the host role", {{"identityKey", own}, {"role", "host"}, {"key", host.hostKey()}}, false},
      {"another host", {{"identityKey", own}, {"role", "player"}, {"key", test::key64('d')}}, false},
      {"no role", {{"identityKey", own}, {"key", host.hostKey()}}, false},
      {"this host", {{"identityKey", own}, {"role", "player"}, {"key", host.hostKey()}}, true},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    const Record record = open();
    // A player in the sink makes the second effect visible: fencing must also take the sound away.
    auto player = std::make_shared<core::ZYLOpusPlayer>(core::ZYLOpusPlayer::PCMChannels{2}, output);
    record->smartAudioSink->install(player);
    // The queue is not run before the checks, so the session has to react inside the post itself,
    // ahead of the change that the notice announces.
    platform::NotificationCenter::defaultCenter().post(std::string(host::ZYLLocalStore::willChange), item.info);
    EXPECT_EQ(record->smartFence->current(), !item.fenced);
    EXPECT_EQ(record->smartAudioSink->player() == nullptr, item.fenced);
    sessions->dispose(*record);
  }
  // The store's own write.
  const Record record = open();
  // The notices above were posted by hand. This goes through the store and shows that its own
  // write sends one that the session recognises.
  pair.revoke();
  EXPECT_FALSE(record->smartFence->current());
}

TEST_F(PlayerSmartTest, PausingTellsTheFeaturesOnceAndIgnoresOtherKeys) {
  const Record record = started();
  auto features = std::make_shared<Features>();
  record->features = features;
  // No session has this key, so nothing may happen. Of the two pauses that follow, the second
  // changes nothing and is not passed on.
  sessions->pause("computer-9", true);
  sessions->pause("computer-1", true);
  sessions->pause("computer-1", true);
  EXPECT_EQ(features->pauses, std::vector<bool>{true});
  EXPECT_EQ(output->volume(), 0.0f);
  sessions->pause("computer-1", false);
  EXPECT_EQ(features->pauses, (std::vector<bool>{true, false}));
  EXPECT_EQ(output->volume(), 1.0f);
}

// Ending sessions, against the same scripted host.
class PlayerEndTest : public PlayerSmartTest {
 public:
  // A request the host answered but did not approve yet.
  void answered(const Record& record) {
    // Starts from the approved state and removes what an approval brings, the session id, the
    // generation and the grant. The request id stays, so the host can be asked about the request
    // or told to withdraw it.
    approve(record);
    record->sessionID.clear();
    record->generation.clear();
    record->grant.reset();
  }
  Json sentDocument(const std::string& command) {
    std::lock_guard lock(mutex);
    // The first matching command wins; if none came the result is a null document, on which at()
    // then throws in the test.
    for (const auto& payload : commands)
      if (payload.value("command", "") == command) return payload;
    return Json();
  }
  // A target of another host, trusted through a store of its own.
  DesktopTarget otherTarget(test::PlayerPair& other, const std::string& computer) {
    // Another pairing with its own pinned key and computer id, though its control port leads to
    // the same scripted host.
    DesktopTarget target = other.target(computer);
    target.identity = identity;
    target.store = core::ZYLTrustStore::create("com.zyl.test.player");
    target.computer.controlPort = host.port();
    return target;
  }
  Record openFor(const DesktopTarget& target) {
    sessions->request(target, smart::DesktopMediaProfile(1920, 1080, 60, 20, "normal", "auto"),
                      PlayerStreamingPreferences{}, std::nullopt);
    settle();
    // Looks the record up by the target's computer id, as open() knows only "computer-1".
    Record record = sessions->context(target.computer.id);
    opened.push_back(record);
    return record;
  }
};

TEST_F(PlayerEndTest, AStopTellsTheHostOnceWithAFreshActionAndFollowsItToTheEnd) {
  const Record record = open();
  // Before the approval a stop does nothing: no action id is made and no flag is set, and an
  // unknown key is passed over as well.
  sessions->stop("computer-1");
  sessions->stop("computer-9");
  EXPECT_FALSE(record->stopping) << "nothing to stop before the approval";
  EXPECT_TRUE(record->stopID.empty());

  approve(record);
  script([&] { statusReplies["stopSession"] = lease(*record, "stopped"); });
  const auto features = std::make_shared<Features>();
  record->features = features;
  sessions->stop("computer-1");
  // Kept to compare after the second stop: the action must stay the same, so a repeated stop reads
  // as the same one to the host.
  const std::string action = record->stopID;
  sessions->stop("computer-1");
  EXPECT_EQ(record->stopID, action) << "never a second action";
  EXPECT_TRUE(record->stopping);
  EXPECT_FALSE(record->acceptsCallbacks);
  EXPECT_TRUE(record->paused);
  EXPECT_EQ(features->pauses, std::vector<bool>{true}) << "running features tell the host";
  ASSERT_TRUE(record->stopDeadline.has_value());
  // The stop has fifteen seconds; the tolerance of one second covers the time that passes between
  // the call and this line.
  EXPECT_NEAR(std::chrono::duration<double>(*record->stopDeadline - platform::monotonicNow()).count(), 15.0, 1.0);
  // The action id is 32 lower-case hexadecimal digits, the same form as the other ids in these
  // documents.
  ASSERT_EQ(action.size(), 32u);
  EXPECT_EQ(action.find_first_not_of("0123456789abcdef"), std::string::npos);

  runUntil([&] { return !endings.empty(); });
  EXPECT_EQ(endings, (Changes{{"computer-1", "stopped"}}));
  EXPECT_EQ(changes, (Changes{{"computer-1", "Sesi berakhir"}}));
  EXPECT_EQ(sessions->context("computer-1"), nullptr);
  EXPECT_EQ(sent("stopSession"), 1u);
  const Json stop = sentDocument("stopSession");
  EXPECT_EQ(stop.at("sessionId"), kSessionID);
  EXPECT_EQ(stop.at("authorizationGeneration"), kGeneration);
  EXPECT_EQ(stop.at("actionId"), action);
  // The exact number of members shows that nothing beyond the ids checked above and the common
  // envelope is sent along.
  EXPECT_EQ(stop.size(), 8u);
}

TEST_F(PlayerEndTest, AStopTheHostDoesNotConfirmEndsUnknownUntilDismissed) {
  struct Case {
    const char* name;
    bool requestID;
    Changes changes;
    bool registered;
  };
  // In both cases the host's answer to the stop is a bare text and not a lease. With a request id
  // the session can still ask for its status and learns the end; without one the outcome stays
  // unknown and the record stays registered.
  const std::vector<Case> cases{
      {"no request id to ask about", false, {{"computer-1", kUnknown}}, true},
      {"the status tells the end", true, {{"computer-1", "Sesi berakhir"}}, false},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    changes.clear();
    const Record record = open();
    approve(record);
    if (!item.requestID) record->requestID.clear();
    script([&] { statusReplies["stopSession"] = Json("refused"); });
    script([&] { statusReplies["sessionStatus"] = lease(*record, "stopped"); });
    // No start took place, so the mailbox is put in by hand to show that the end of the stop
    // closes it.
    record->mailbox = DesktopFrameMailbox::create([](const core::ZYLVideoFrame::Ptr&) {});
    sessions->stop("computer-1");
    runUntil([&] { return !changes.empty(); });
    settle();
    EXPECT_EQ(changes, item.changes);
    EXPECT_TRUE(record->mailbox->closed());
    EXPECT_EQ(sessions->context("computer-1") == record, item.registered);
    if (item.registered) {
      EXPECT_EQ(record->terminalStatus, "unknown");
      EXPECT_TRUE(record->closing);
      EXPECT_FALSE(record->stopping);
      EXPECT_FALSE(record->smartFence->current());
      // The unconfirmed record waits to be dismissed, which works once; the second attempt finds
      // nothing registered.
      EXPECT_TRUE(sessions->dismissUnconfirmed(*record));
      EXPECT_EQ(sessions->context("computer-1"), nullptr);
      EXPECT_FALSE(sessions->dismissUnconfirmed(*record));
    }
  }
}

TEST_F(PlayerEndTest, DismissingLeavesEverythingButAnUnconfirmedStop) {
  const Record record = open();
  EXPECT_FALSE(sessions->dismissUnconfirmed(*record)) << "an open session";
  // Dismissal needs three things together: the registered record, closing, and the final state
  // "unknown". Each check here leaves one of them out.
  record->closing = true;
  record->terminalStatus = "stopped";
  EXPECT_FALSE(sessions->dismissUnconfirmed(*record)) << "another final state";
  record->terminalStatus = "unknown";
  // Built for the same target and in the right state, but the manager holds another object under
  // this key, so identity decides and not the computer id.
  const auto stale = std::make_shared<DesktopSessions::Context>(record->target, std::nullopt, std::nullopt);
  stale->closing = true;
  stale->terminalStatus = "unknown";
  EXPECT_FALSE(sessions->dismissUnconfirmed(*stale)) << "not the registered record";
  EXPECT_EQ(sessions->context("computer-1"), record);
}

TEST_F(PlayerEndTest, CancelTable) {
  struct Case {
    const char* name;
    std::function<void(PlayerEndTest&, const Record&)> arrange;
    std::string sent;         // the command the host gets, if any
    bool registered;          // afterwards
    bool stopping;
  };
  // What a cancel does depends on how far the session has come: pictures on screen leave it alone,
  // an approval turns it into a stop, and an answered request is withdrawn.
  const std::vector<Case> cases{
      {"a session that shows pictures", [](PlayerEndTest& t, const Record& r) { t.approve(r); r->active = true; }, "",
       true, false},
      {"an approved session is stopped",
       [](PlayerEndTest& t, const Record& r) {
         t.approve(r);
         t.script([&] { t.statusReplies["stopSession"] = Json("refused"); });
       },
       "stopSession", true, true},
      {"an answered request is withdrawn",
       [](PlayerEndTest& t, const Record& r) {
         t.answered(r);
         t.script([&] { t.statusReplies["cancelSession"] = lease(*r, "pending"); });
       },
       "cancelSession", false, false},
      {"an approval that crossed the cancel keeps the session",
       [](PlayerEndTest& t, const Record& r) {
         t.answered(r);
         // The player's input devices (3) come with the input scope.
         r->requestedExtras = wire::kInputScope;
         // The host approved while the cancel was on its way. Its reply is then a full lease, and
         // the session takes it over instead of being removed.
         Json approval = lease(*r, "approved");
         approval["grantedScopes"]["input"] = true;
         t.script([&] { t.statusReplies["cancelSession"] = approval; });
       },
       "cancelSession", true, false},
      {"a failed exchange still forgets the request",
       [](PlayerEndTest& t, const Record& r) {
         t.answered(r);
         t.script([&] { t.statusReplies["cancelSession"] = Json("refused"); });
       },
       "cancelSession", false, false},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    {
      // The log is emptied for each case, so the exact count below covers this case alone.
      std::lock_guard lock(mutex);
      commands.clear();
    }
    const Record record = open();
    item.arrange(*this, record);
    sessions->cancel("computer-1");
    // First the command has to reach the host; settling afterwards lets the session act on the
    // reply.
    if (!item.sent.empty()) runUntil([&] { return sent(item.sent) == 1; });
    settle();
    EXPECT_EQ(sessions->context("computer-1") == record, item.registered);
    // Either sign will do: a refused stop may already be over and have cleared the flag, but its
    // action id remains.
    EXPECT_EQ(record->stopping || !record->stopID.empty(), item.stopping);
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(commands.size(), item.sent.empty() ? 0u : 1u);
      if (item.sent == "cancelSession") {
        EXPECT_EQ(commands.at(0).at("requestId"), kRequestID);
      }
    }
    if (item.name == std::string("an approval that crossed the cancel keeps the session")) {
      EXPECT_EQ(record->sessionID, kSessionID);
    }
    // Withdrawn records are gone already; the others are removed here so that the next case can
    // open the same computer.
    if (record == sessions->context("computer-1")) sessions->dispose(*record);
    script([&] { statusReplies.clear(); });
  }
}

TEST_F(PlayerEndTest, ACancelBeforeTheHostAnsweredForgetsTheRequestAndWithdrawsTheConsent) {
  DesktopTarget target = targetOf();
  // The request that the host has not answered is known to it by the id and nonce of this consent
  // alone, so the cancel has to name both.
  target.firstConsent = DesktopTarget::FirstConsent{test::hex32('7'), test::hex32('8'), 3};
  const Record record = open(target);
  ASSERT_NE(record, nullptr);
  sessions->cancel("computer-1");
  // The removal does not wait for the network. The consent is withdrawn afterwards, on a
  // connection of its own, which is why the test then runs until the host has the line.
  EXPECT_EQ(sessions->context("computer-1"), nullptr) << "removed at once";
  EXPECT_TRUE(record->closing);
  EXPECT_TRUE(record->cancelStarted);
  runUntil([&] { return host.linesWith("cancelFirstStream") == 1; });
  // The copy is kept in a variable because the reference on the next line points into it.
  const auto lines = host.lines();
  const Json& withdrawn = lines.back();
  EXPECT_EQ(withdrawn.at("requestId"), test::hex32('7'));
  EXPECT_EQ(withdrawn.at("nonce"), test::hex32('8'));
  EXPECT_EQ(withdrawn.at("initiatorId"), "player-1");
  EXPECT_EQ(withdrawn.at("initiatorRole"), "player");
  EXPECT_EQ(withdrawn.at("targetKey"), host.hostKey());
  EXPECT_TRUE(changes.empty());
}

TEST_F(PlayerEndTest, WithdrawingAConsentNeverFailsAndTalksOnlyToThePinnedHost) {
  struct Case {
    const char* name;
    std::function<void(DesktopTarget&)> change;
    std::size_t lines;
  };
  // Each case has to end with "ok", even if no connection can be made; the number of lines shows
  // whether the host heard of it. A host with another key than the pinned one gets nothing.
  const std::vector<Case> cases{
      {"no consent", [](DesktopTarget& t) { t.firstConsent.reset(); }, 0},
      {"another host key", [](DesktopTarget& t) { t.fingerprint = test::key64('e'); }, 0},
      {"nobody listening", [](DesktopTarget& t) { t.computer.controlPort = 1; }, 0},
      {"the pinned host", [](DesktopTarget&) {}, 1},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    // The host's lines add up over the cases, so each case is measured by the difference.
    const std::size_t before = host.linesWith("cancelFirstStream");
    DesktopTarget target = targetOf();
    target.firstConsent = DesktopTarget::FirstConsent{test::hex32('7'), test::hex32('8'), 3};
    item.change(target);
    EXPECT_EQ(finish(DesktopSessions::cancelFirstLocal(target))->word, "ok");
    EXPECT_EQ(host.linesWith("cancelFirstStream") - before, item.lines);
  }
}

TEST_F(PlayerEndTest, ShutdownDisposesRecordsInEveryStateAndTellsNoHost) {
  std::vector<std::unique_ptr<test::PlayerPair>> others;
  const auto next = [&](const std::string& computer) {
    // The size is read before the new pair is added, so the four computers get keys of 'c', 'd',
    // 'e' and 'f', different from one another.
    others.push_back(std::make_unique<test::PlayerPair>(3, test::key64(static_cast<char>('c' + others.size()))));
    return openFor(otherTarget(*others.back(), computer));
  };
  const Record fresh = next("computer-2");
  const Record pending = next("computer-3");
  answered(pending);
  const Record stopping = next("computer-4");
  approve(stopping);
  const Record unknown = next("computer-5");
  approve(unknown);
  unknown->closing = true;
  unknown->terminalStatus = "unknown";
  const Record running = started();
  // The stop is begun but the queue is not run after it, so the shutdown meets it halfway.
  sessions->stop("computer-4");
  ASSERT_EQ(sessions->count(), 5u);
  {
    std::lock_guard lock(mutex);
    // From here on the log holds just what arrives during and after the shutdown.
    commands.clear();
  }

  sessions->shutdown();
  EXPECT_TRUE(sessions->quitting);
  EXPECT_EQ(sessions->count(), 0u);
  for (const auto& record : {fresh, pending, stopping, unknown, running}) {
    EXPECT_TRUE(record->closing);
    EXPECT_FALSE(record->smartFence->current());
    EXPECT_EQ(record->smart, nullptr);
  }
  // A second shutdown must change nothing, and a request made afterwards must not be registered.
  sessions->shutdown();
  sessions->request(targetOf(), smart::DesktopMediaProfile(1920, 1080, 60, 20, "normal", "auto"),
                    PlayerStreamingPreferences{}, std::nullopt);
  settle();
  EXPECT_EQ(sessions->count(), 0u) << "no request while quitting";
  EXPECT_EQ(sent("stopSession") + sent("cancelSession") + sent("sessionStatus"), 0u);
  EXPECT_TRUE(changes.empty());
}

TEST_F(PlayerEndTest, EveryCallbackMayShutTheManagerDownOrLetItGo) {
  struct Case {
    const char* name;
    std::function<void(PlayerEndTest&)> arrange;  // sets the callback
    std::function<void(PlayerEndTest&)> run;      // until it fired
  };
  // Brings a session to the unconfirmed end: the stop is refused and there is no request id to ask
  // about, so the manager calls `changed`.
  const auto stopUnconfirmed = [](PlayerEndTest& t) {
    const Record record = t.open();
    t.approve(record);
    record->requestID.clear();
    t.script([&] { t.statusReplies["stopSession"] = Json("refused"); });
    t.sessions->stop("computer-1");
    t.runUntil([&] { return t.fired; });
  };
  // Each callback ends the manager from within the manager's own call. After the callback returns,
  // the manager must not go on with the session as though it were still there.
  const std::vector<Case> cases{
      {"changed, for an unconfirmed stop",
       [](PlayerEndTest& t) {
         t.sessions->changed = [&t](auto&, auto&) {
           t.fired = true;
           t.sessions->shutdown();
         };
       },
       stopUnconfirmed},
      {"changed, letting the manager go",
       [](PlayerEndTest& t) {
         t.sessions->changed = [&t](auto&, auto&) {
           t.fired = true;
           // Drops the test's reference while the manager is still in the middle of this call, so
           // whatever is running has to keep alive what it needs.
           t.sessions.reset();
         };
       },
       stopUnconfirmed},
      {"ended, for a confirmed stop",
       [](PlayerEndTest& t) {
         t.sessions->ended = [&t](auto&, auto&) {
           t.fired = true;
           t.sessions->shutdown();
         };
       },
       [](PlayerEndTest& t) {
         const Record record = t.open();
         t.approve(record);
         t.script([&] { t.statusReplies["stopSession"] = lease(*record, "stopped"); });
         t.sessions->stop("computer-1");
         t.runUntil([&] { return t.fired; });
       }},
      {"ready, for the first frame",
       [](PlayerEndTest& t) {
         t.sessions->ready = [&t](auto&, auto&) {
           t.fired = true;
           t.sessions->shutdown();
         };
       },
       [](PlayerEndTest& t) {
         const Record record = t.started();
         record->mailbox->offer(frame());
         t.runUntil([&] { return t.fired; });
         EXPECT_EQ(record->featureTask.done(), true) << "no features for a session that ended";
       }},
      {"changed, for recovered input",
       [](PlayerEndTest& t) {
         t.sessions->changed = [&t](auto&, auto&) {
           t.fired = true;
           t.sessions->shutdown();
         };
       },
       [](PlayerEndTest& t) {
         t.started();
         t.harness.emit(t.playerPeer, R"({"event":"input_released"})");
         t.runUntil([&] { return t.fired; });
       }},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    fired = false;
    script([&] { statusReplies.clear(); });
    sessions = DesktopSessions::create(28011);
    // First the ordinary callbacks, then the case's own over them; in the other order SetUp would
    // overwrite the one under test.
    SetUp();
    item.arrange(*this);
    item.run(*this);
    settle();
    // One case has let the manager go, so there may be nothing left to count.
    if (sessions) {
      EXPECT_EQ(sessions->count(), 0u);
    }
  }
}

}  // namespace
}  // namespace zyl::player

namespace zyl::player {
namespace {

// The features start over a host that answers the extension channel.
class PlayerSmartFeatures : public PlayerSmartTest {
 protected:
  // A started session granted input over an extension port, its channel
  // opened on `host`.
  Record granted() {
    // The session is started first and the extension fields are filled in afterwards. They are
    // read when the first frame starts the features, so a test can still change them before it
    // offers one.
    const Record record = started();
    record->extensionPort = 48302;
    record->grantedExtras = 4;
    record->grantedInputs = 3;
    record->gamepadAvailable = true;
    // The answering host is built for this generation, and a binding for another source would not
    // match it.
    record->source["generation"] = "gen-1";
    // This member hides the scripted host of the base class, which goes on answering the session's
    // control commands.
    host = std::make_shared<test::AnsweringHost>(record->target.fingerprint, "gen-1");
    // Gives the session a channel over the double instead of opening a connection, and counts how
    // often one is asked for.
    sessions->openExtensions = [this](const DesktopTarget& target, std::uint16_t, const ExtensionChannel::Names& names,
                                      std::shared_ptr<smart::ZYLSmartSession>) {
      ++opens;
      return ExtensionChannel::over(host, target, names);
    };
    sessions->featuresChanged = [this](const std::string&, std::shared_ptr<SessionFeatures>) { ++featureChanges; };
    return record;
  }
  static std::shared_ptr<DesktopExtensions> extensionsOf(const Record& record) {
    // Null both when there are no features and when they are of another kind, so a caller checks
    // before it uses the result.
    const auto features = std::dynamic_pointer_cast<ExtensionFeatures>(record->features);
    return features ? features->extensions : nullptr;
  }
  void settleStart(const Record& record) {
    // The start runs as a task of the record. Once it is done, one more round of the queue
    // delivers what it reported at the end.
    runUntil([&] { return record->featureTask.done(); });
    settle();
  }

  std::shared_ptr<test::AnsweringHost> host;
  std::atomic<int> opens{0};
  int featureChanges = 0;
};

TEST_F(PlayerSmartFeatures, AHostWithoutAPortNeverGetsFeatures) {
  const Record record = granted();
  // With port 0 there is nowhere to connect; three frames in a row must not lead to a single
  // attempt.
  record->extensionPort = 0;
  for (int i = 0; i < 3; ++i) {
    record->mailbox->offer(frame());
    settle();
  }
  EXPECT_EQ(record->features, nullptr);
  EXPECT_EQ(opens, 0);
}

TEST_F(PlayerSmartFeatures, TheFirstFrameStartsOneObjectFromTheGrant) {
  const Record record = granted();
  record->mailbox->offer(frame());
  settle();
  // The object is on the record as soon as the first frame was handled, before its start is known
  // to have finished. The second frame then finds it there and starts nothing.
  const auto first = record->features;
  ASSERT_NE(first, nullptr);
  record->mailbox->offer(frame());
  settleStart(record);
  EXPECT_EQ(record->features, first) << "a second call makes nothing new";
  EXPECT_EQ(opens, 1);
  const auto extensions = extensionsOf(record);
  ASSERT_NE(extensions, nullptr);
  EXPECT_EQ(extensions->settings.source, "gen-1");
  EXPECT_EQ(extensions->settings.port, 48302);
  EXPECT_EQ(extensions->settings.scopes, 4);
  EXPECT_FALSE(extensions->settings.gamepadAvailable) << "no game controller grant";
  EXPECT_EQ(extensions->settings.runtime, record->rtc());
  EXPECT_TRUE(extensions->isReady()) << "the frame before the start counts";
  EXPECT_GE(featureChanges, 1);
  // A single binding reached the host, so the second frame caused no further traffic.
  EXPECT_EQ(host->actions(), std::vector<std::string>{"binding"});
}

TEST_F(PlayerSmartFeatures, APauseDuringTheStartReachesTheHostOnce) {
  const Record record = granted();
  // Holding back the answer to "state" stops the start halfway, so the pause is certain to fall
  // inside it.
  host->hold("state");
  record->mailbox->offer(frame());
  runUntil([&] { return host->holding(); });
  sessions->pause("computer-1", true);
  host->letGo();
  settleStart(record);
  const auto extensions = extensionsOf(record);
  ASSERT_NE(extensions, nullptr);
  EXPECT_TRUE(extensions->isPaused);
  EXPECT_FALSE(extensions->isCaptured());
  // The pause is sent after the binding and once, although the start and the pause overlapped.
  EXPECT_EQ(host->actions(), (std::vector<std::string>{"binding", "pause"}));
}

TEST_F(PlayerSmartFeatures, AFailedStartIsToldOnceAndNotRetriedByFrames) {
  const Record record = granted();
  record->source["generation"] = 7;  // not a text: the source is "", which no host binds
  record->mailbox->offer(frame());
  settleStart(record);
  // The failed object stays on the record. Its presence is what keeps the later frames from
  // starting the features again.
  const auto failed = record->features;
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(extensionsOf(record)->settings.source, "");
  for (int i = 0; i < 2; ++i) {
    record->mailbox->offer(frame());
    settle();
  }
  EXPECT_EQ(record->features, failed);
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(changes, (Changes{{"computer-1", "Status belum diketahui"}}));
  EXPECT_EQ(extensionsOf(record)->control, nullptr);
}

TEST_F(PlayerSmartFeatures, ABindingTheHostRefusesIsToldAsItsRefusal) {
  const Record record = granted();
  // The host answers the binding with a refusal, and the user is told just that; the failed start
  // above reports the unknown state instead.
  host->refuseBinding();
  record->mailbox->offer(frame());
  settleStart(record);
  ASSERT_NE(record->features, nullptr);
  EXPECT_EQ(host->actions(), std::vector<std::string>{"binding"});
  EXPECT_EQ(changes, (Changes{{"computer-1", "Host menolak input untuk sesi ini"}}));
  EXPECT_EQ(extensionsOf(record)->control, nullptr);
  EXPECT_EQ(opens, 1) << "a refused binding is not retried";
}

}  // namespace
}  // namespace zyl::player
