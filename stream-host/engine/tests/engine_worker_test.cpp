// The engine worker: each command's effect on the engine server and its
// reply, in process over a recording server; and a real worker process on
// its standard input and output.
#include "stream-host/engine/engine_worker.hpp"

#include <fcntl.h>
#include <poll.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/desktop/tests/helpers/lease_fixture.hpp"
#include "stream-host/engine/engine_line_buffer.hpp"
#include "stream-host/engine/tests/helpers/recording_engine_server.hpp"
#include "stream-host/engine/tests/helpers/stream_profile_fixture.hpp"
#include "stream-host/engine/tests/helpers/worker_lines.hpp"
#include "stream-host/profile/protocol_error.hpp"
#include "tests/support/scoped_environment.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using engine_test::RecordingEngineScript;
using engine_test::RecordingEngineServer;
using platform::Json;

// Handed to the worker process through its environment and expected back word for word in its
// ready line.
constexpr const char* kPortTaken = "Port TLS 48300 sedang dipakai atau tidak tersedia";

Json profileJson() { return Json(engine_test::streamProfile()); }

// A worker in this process whose lines go to a pipe the test reads, and
// whose exits are recorded instead of ending the process.
class InProcessWorker {
 public:
  explicit InProcessWorker(RecordingEngineScript script = {}) {
    int fds[2];
    // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    reader_.reset(fds[0]);
    writer_.reset(fds[1]);
    auto server = std::make_unique<RecordingEngineServer>(std::move(script));
    // Kept before ownership moves into the worker, so that tests can still script the server and
    // read its calls.
    server_ = server.get();
    // Input is -1 because commands come in through handle() and not from a descriptor. The exit
    // callback holds its own share of the record, so a call that comes late from another thread
    // still finds it.
    worker = EngineWorker::create(std::move(server),
                                  {.input = -1, .output = writer_.get(), .exit = [exits = exits_](int status) {
                                     std::lock_guard lock(exits->mutex);
                                     exits->statuses.push_back(status);
                                     exits->changed.notify_all();
                                   }});
  }

  RecordingEngineServer& server() { return *server_; }

  // Goes through the text form and the real decoder instead of building a command directly, so a
  // member the decoder does not accept shows up here.
  void handle(const Json& command) {
    const auto decoded = EngineIPCCommand::decodeLine(command.dump());
    ASSERT_TRUE(decoded) << command.dump();
    worker->handle(*decoded);
  }

  // The next line the worker wrote, as JSON; null when none came in time.
  Json nextLine(std::chrono::milliseconds timeout = 2s) {
    // The timeout applies to each poll, not to the whole call: a line that arrives in pieces may
    // take longer. Lines left over from an earlier read are returned first, without polling.
    while (pending_.empty()) {
      pollfd entry{reader_.get(), POLLIN, 0};
      if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) return nullptr;
      char chunk[65536];
      const ssize_t got = ::read(reader_.get(), chunk, sizeof chunk);
      if (got <= 0) return nullptr;
      // One read may hold several lines or part of one. The buffer keeps an unfinished tail for
      // the next read, and finished lines queue in order.
      for (auto& line : lines_.append(std::string_view(chunk, static_cast<std::size_t>(got)))) pending_.push_back(line);
    }
    const std::string line = pending_.front();
    pending_.erase(pending_.begin());
    return platform::parseJson(line);
  }

  // Returns as soon as one exit is recorded, with what is there by then; an empty list means that
  // none came in time.
  std::vector<int> exitsWithin(std::chrono::milliseconds timeout) {
    std::unique_lock lock(exits_->mutex);
    exits_->changed.wait_for(lock, timeout, [this] { return !exits_->statuses.empty(); });
    return exits_->statuses;
  }

  // Public so that a test can drop the worker while the pipe stays open.
  std::shared_ptr<EngineWorker> worker;

 private:
  struct Exits {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> statuses;
  };
  platform::UniqueFd reader_, writer_;
  EngineLineBuffer lines_;
  std::vector<std::string> pending_;
  std::shared_ptr<Exits> exits_ = std::make_shared<Exits>();
  // Not owning: it dangles once `worker` is reset, so server() must not be used after that.
  RecordingEngineServer* server_ = nullptr;
};

TEST(EngineWorker, AnswersEachActionWithItsReplyAndTouchesTheServerOnlyWhenComplete) {
  // Scripted servers for replies that depend on state. `busy` is streaming, armed and connected,
  // and refuses to stop a desktop session.
  RecordingEngineScript owned;
  owned.ownership = WorkerEngineServer::DesktopOwnership{"session-1", "generation-1"};
  RecordingEngineScript busy;
  busy.state = "streaming";
  busy.armed = true;
  busy.active = true;
  busy.desktopStopped = false;
  RecordingEngineScript withoutControllers;
  withoutControllers.gamepadBackendAvailable = false;
  const Json desktop = lease_test::record().json();

  // `calls` lists what the recording server noted. Queries such as the state or the ownership are
  // not noted, so an empty list stands both for a query and for a command refused before it
  // reached the server.
  struct Case {
    const char* name;
    RecordingEngineScript script;
    Json command;
    Json reply;
    std::vector<std::string> calls;
  };
  // Each reply repeats the command's id, and actions are case-sensitive. An incomplete command
  // gets `ok` false and leaves no call; the desktop ones add no text. A complete one shows its
  // arguments: token 5 with the fixture's profile is noted as "configure 5 1920x1080".
  const Case cases[] = {
      {"state", busy, {{"id", 7}, {"action", "state"}}, {{"id", 7}, {"ok", true}, {"text", "streaming"}}, {}},
      {"other case", {}, {{"id", 1}, {"action", "STATE"}},
       {{"id", 1}, {"ok", false}, {"text", "Perintah engine tidak dikenal"}}, {}},
      {"ownership of none", {}, {{"id", 1}, {"action", "desktopOwnership"}},
       {{"id", 1}, {"ok", true}, {"desktopSession", ""}, {"desktopGeneration", ""}}, {}},
      {"ownership", owned, {{"id", 1}, {"action", "desktopOwnership"}},
       {{"id", 1}, {"ok", true}, {"desktopSession", "session-1"}, {"desktopGeneration", "generation-1"}}, {}},
      {"desktop without profile", {}, {{"id", 1}, {"action", "desktopConfigure"}, {"desktop", desktop}},
       {{"id", 1}, {"ok", false}}, {}},
      {"desktop", {}, {{"id", 1}, {"action", "desktopConfigure"}, {"desktop", desktop}, {"profile", profileJson()}},
       {{"id", 1}, {"ok", true}}, {"configureDesktop " + std::string(32, 'c') + " 1920x1080"}},
      {"desktop stop without generation", {}, {{"id", 1}, {"action", "desktopStop"}, {"desktopSession", "s"}},
       {{"id", 1}, {"ok", false}}, {}},
      {"desktop stop refused", busy,
       {{"id", 1}, {"action", "desktopStop"}, {"desktopSession", "s"}, {"desktopGeneration", "g"}},
       {{"id", 1}, {"ok", false}}, {"stopDesktop s g"}},
      {"configure without token", {}, {{"id", 1}, {"action", "configure"}, {"profile", profileJson()}},
       {{"id", 1}, {"ok", false}, {"text", "Profil engine tidak lengkap"}}, {}},
      {"configure", {}, {{"id", 1}, {"action", "configure"}, {"token", 5}, {"profile", profileJson()}},
       {{"id", 1}, {"ok", true}}, {"configure 5 1920x1080"}},
      {"arm without profile", {}, {{"id", 1}, {"action", "arm"}, {"token", 5}},
       {{"id", 1}, {"ok", false}, {"text", "Profil arm tidak lengkap"}}, {}},
      {"arm", {}, {{"id", 1}, {"action", "arm"}, {"token", 6}, {"profile", profileJson()}},
       {{"id", 1}, {"ok", true}}, {"arm 6 1920x1080"}},
      {"disarm while connected", busy, {{"id", 1}, {"action", "disarm"}}, {{"id", 1}, {"ok", true}}, {"disarm"}},
      {"armed", busy, {{"id", 1}, {"action", "hasArmed"}}, {{"id", 1}, {"ok", true}, {"value", true}}, {}},
      {"active", busy, {{"id", 1}, {"action", "hasActive"}}, {{"id", 1}, {"ok", true}, {"value", true}}, {}},
      {"configured", {}, {{"id", 1}, {"action", "hasConfigured"}}, {{"id", 1}, {"ok", true}, {"value", false}}, {}},
      {"video without profile", {}, {{"id", 1}, {"action", "video"}},
       {{"id", 1}, {"ok", false}, {"text", "Profil video tidak ada"}}, {}},
      {"stop active", {}, {{"id", 1}, {"action", "stopActive"}}, {{"id", 1}, {"ok", true}}, {"stopActiveSession"}},
      {"end configured", {}, {{"id", 1}, {"action", "endConfigured"}}, {{"id", 1}, {"ok", true}},
       {"endConfiguredSession"}},
      {"controllers ready", {}, {{"id", 1}, {"action", "gamepadStatus"}},
       {{"id", 1}, {"ok", true}, {"gamepadState", "ready"}, {"text", Tr("mac_gamepad_message_ready")}}, {}},
      {"controllers unavailable", withoutControllers, {{"id", 1}, {"action", "gamepadStatus"}},
       {{"id", 1}, {"ok", true}, {"gamepadState", "unavailable"}, {"text", std::string(kGamepadEntitlementMissing)}},
       {}},
      {"controller self-test", {}, {{"id", 1}, {"action", "testGamepads"}}, {{"id", 1}, {"ok", true}, {"value", true}},
       {}},
      {"controller reset", {}, {{"id", 1}, {"action", "resetGamepads"}}, {{"id", 1}, {"ok", true}}, {"resetGamepads"}},
      {"controller profile", {}, {{"id", 1}, {"action", "setGamepadProfile"}, {"gamepadProfile", "dualSense"}},
       {{"id", 1}, {"ok", true}, {"value", true}}, {}},
      {"controller profile missing", {}, {{"id", 1}, {"action", "setGamepadProfile"}},
       {{"id", 1}, {"ok", false}, {"text", "Profil gamepad tidak lengkap"}}, {}},
  };
  for (const auto& c : cases) {
    // A fresh worker and server for each case, so the list of calls holds this command's alone.
    InProcessWorker worker(c.script);
    worker.handle(c.command);
    // The reply is read first, so the command has been carried out by the time the calls are
    // compared.
    EXPECT_EQ(worker.nextLine(), c.reply) << c.name;
    EXPECT_EQ(worker.server().calls(), c.calls) << c.name;
  }
}

TEST(EngineWorker, AudioStoresVolumeAndMuteAndReportsThePercentRounded) {
  InProcessWorker worker;
  // Neither volume nor mute is given, so the defaults apply: full volume, audible.
  worker.handle({{"id", 1}, {"action", "audio"}});
  worker.handle({{"id", 2}, {"action", "telemetry"}});
  EXPECT_EQ(worker.nextLine(), (Json{{"id", 1}, {"ok", true}}));
  const Json defaults = worker.nextLine();
  EXPECT_EQ(defaults["telemetry"]["audioVolumePercent"], 100);
  EXPECT_EQ(defaults["telemetry"]["audioMuted"], false);

  // 0.125 is exact in binary, so the percentage is exactly 12.5 and tests the rounding: 13 is
  // reported, while the server still receives 0.125.
  worker.handle({{"id", 3}, {"action", "audio"}, {"volume", 0.125}, {"muted", true}});
  worker.handle({{"id", 4}, {"action", "telemetry"}});
  // Drops the reply to command 3, so that the next line is the telemetry.
  worker.nextLine();
  const Json changed = worker.nextLine();
  EXPECT_EQ(changed["id"], 4);
  EXPECT_EQ(changed["telemetry"]["audioVolumePercent"], 13);
  EXPECT_EQ(changed["telemetry"]["audioMuted"], true);
  EXPECT_EQ(worker.server().calls(), (std::vector<std::string>{"audio 1 audible", "audio 0.125 muted"}));
}

TEST(EngineWorker, VolumePercentRoundsHalvesAwayFromZeroAndBoundsTheRest) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  // 12.5 becomes 13 and -12.5 becomes -13. Converting a float outside the range of the integer is
  // undefined in C++, so infinities and 1e30 have to end at the limits, and NaN at 0.
  const std::pair<float, std::int64_t> cases[] = {
      {0.125f, 13},  {-0.125f, -13}, {1.0f, 100}, {0.0f, 0}, {std::nanf(""), 0}, {INFINITY, max}, {-INFINITY, min},
      {1e30f, max},
  };
  for (const auto& [volume, percent] : cases) EXPECT_EQ(EngineWorker::volumePercent(volume), percent) << volume;
}

// The recording server holds both completions until the test finishes them, so the replies come in
// the order the work ends and not in the order of the commands.
TEST(EngineWorker, VideoAndRecoveryAnswerWhenTheirWorkFinishesAfterLaterCommands) {
  InProcessWorker worker;
  worker.handle({{"id", 1}, {"action", "video"}, {"profile", profileJson()}});
  worker.handle({{"id", 2}, {"action", "recovery"}});
  worker.handle({{"id", 3}, {"action", "state"}});
  // The last command answers first: work in progress does not hold up the ones after it.
  EXPECT_EQ(worker.nextLine()["id"], 3);

  const RecoveryProbeReport report{.recoveryRequested = true, .recovered = true, .recoveryMilliseconds = 84.5,
                                   .message = "Receiver pulih setelah packet loss terkontrol"};
  // Recovery is finished before the older video command, which shows that each completion carries
  // its own id.
  ASSERT_TRUE(worker.server().finishRecovery(report));
  EXPECT_EQ(worker.nextLine(), (Json{{"id", 2}, {"ok", true}, {"recovery", Json(report)}}));
  // A failure travels as an exception pointer, and the error's text becomes the text of the reply.
  ASSERT_TRUE(worker.server().finishVideo(std::make_exception_ptr(ZYLProtocolError::socket("Sesi capture tidak aktif"))));
  EXPECT_EQ(worker.nextLine(), (Json{{"id", 1}, {"ok", false}, {"text", "Sesi capture tidak aktif"}}));
  // The command named no numbers, so 4, 1 and 3 are the defaults the worker fills in.
  EXPECT_EQ(worker.server().calls(), (std::vector<std::string>{"updateVideo 1920x1080", "recovery 4 1 3"}));

  worker.handle({{"id", 4}, {"action", "video"}, {"profile", profileJson()}});
  // A null exception pointer means success.
  ASSERT_TRUE(worker.server().finishVideo(nullptr));
  EXPECT_EQ(worker.nextLine(), (Json{{"id", 4}, {"ok", true}}));
}

TEST(EngineWorker, ACompletionAfterTheWorkerIsGoneSendsNothing) {
  InProcessWorker worker;
  worker.handle({{"id", 1}, {"action", "recovery"}});
  // Taken out of the server, which is about to be destroyed with the worker; the callback alone
  // survives.
  auto completion = worker.server().takeRecoveryCompletion();
  ASSERT_TRUE(completion);
  worker.worker.reset();  // and its server with it
  // Must find out that its worker is gone and do nothing, instead of writing through it.
  completion(RecoveryProbeReport{});
  // The test still holds the write end of the pipe, so a line sent would arrive here; null means
  // that none was.
  EXPECT_EQ(worker.nextLine(300ms), nullptr);
}

TEST(EngineWorker, ShutdownStopsTheServerAnswersAndThenExitsWithZero) {
  InProcessWorker worker;
  worker.handle({{"id", 9}, {"action", "shutdown"}});
  EXPECT_EQ(worker.nextLine(), (Json{{"id", 9}, {"ok", true}}));
  // Read after the reply, so the stop has been made by the time the client sees its answer. In
  // this process the exit is only recorded, which keeps the server available for the check.
  EXPECT_EQ(worker.server().calls(), (std::vector<std::string>{"stop"}));
  EXPECT_EQ(worker.exitsWithin(2s), (std::vector<int>{0}));
}

// A real worker process over the recording server.
class EngineWorkerProcess : public testing::Test {
 protected:
  // For lines whose members matter but not their order; tests that fix the exact text compare
  // nextLine() directly. Empty when no line came in time.
  std::optional<Json> next(engine_test::WorkerLines& worker, std::chrono::milliseconds timeout = 10s) {
    const auto line = worker.nextLine(timeout);
    if (!line) return std::nullopt;
    return platform::parseJson(*line);
  }
};

TEST_F(EngineWorkerProcess, AnnouncesReadyThenAnswersStateWithExactlyItsThreeMembers) {
  engine_test::WorkerLines worker(ZYL_ENGINE_WORKER_HOST);
  // Compared as raw text, which also fixes the order of the members and rules out spaces or extra
  // ones.
  EXPECT_EQ(worker.nextLine(), R"({"event":"ready","ok":true})");
  ASSERT_TRUE(worker.write(R"({"id":7,"action":"state"})"
                           "\n"));
  EXPECT_EQ(worker.nextLine(), R"({"id":7,"ok":true,"text":"offline"})");
}

TEST_F(EngineWorkerProcess, ServesCommandsSplitOrJoinedAndSkipsLinesThatAreNotCommands) {
  engine_test::WorkerLines worker(ZYL_ENGINE_WORKER_HOST);
  // Takes the ready line, which comes before any reply; left unread, it would be mistaken for the
  // first answer.
  ASSERT_TRUE(worker.nextLine());
  // Stops in the middle of a member name, so the worker has to keep the fragment until the rest
  // and the line feed arrive.
  ASSERT_TRUE(worker.write(R"({"id":1,"act)"));
  EXPECT_FALSE(worker.nextLine(300ms)) << "nothing before the line feed";
  ASSERT_TRUE(worker.write(R"(ion":"state"})"
                           "\n"));
  // Two commands in one write. "STATE" is an unknown action but still a command with an id, so it
  // gets a reply with id 3.
  ASSERT_TRUE(worker.write("{\"id\":2,\"action\":\"hasArmed\"}\n{\"id\":3,\"action\":\"STATE\"}\n"));
  // A command without an id, text that is not JSON and an empty line get no reply; the valid
  // command after them is still served.
  ASSERT_TRUE(worker.write("{\"action\":\"state\"}\nnot json\n\n{\"id\":4,\"action\":\"state\"}\n"));
  // Ids 1 to 4 in order, with nothing in between, show that the skipped lines produced no output.
  for (int id = 1; id <= 4; ++id) EXPECT_EQ((*next(worker))["id"], id);
  EXPECT_FALSE(worker.nextLine(300ms));
}

TEST_F(EngineWorkerProcess, TurnsTheServersCallbacksIntoEventsOnTheMainQueue) {
  // Set before the worker is started, because a child process takes its environment at launch.
  test::ScopedEnvironment reports("ZYL_TEST_ENGINE_REPORTS", "1");
  engine_test::WorkerLines worker(ZYL_ENGINE_WORKER_HOST);
  ASSERT_TRUE(worker.nextLine());
  ASSERT_TRUE(worker.write(R"({"id":1,"action":"configure","token":42,"profile":)" + profileJson().dump() + "}\n"));
  std::vector<Json> events;
  // Six lines: one reply and five events. The reply is filtered out below, so its place among the
  // events is not fixed; the order of the events is.
  for (int line = 0; line < 6; ++line) {
    const auto message = next(worker);
    ASSERT_TRUE(message);
    if (message->contains("event")) events.push_back(*message);
  }
  EXPECT_EQ(events, (std::vector<Json>{{{"event", "status"}, {"text", "configured 42"}},
                                       {{"event", "started"}},
                                       {{"event", "desktopStarted"}, {"desktopGeneration", "generation-1"}},
                                       {{"event", "desktopEnded"}, {"desktopGeneration", "generation-1"}},
                                       {{"event", "ended"}}}));
}

TEST_F(EngineWorkerProcess, ShutdownIsAnsweredBeforeTheProcessEndsWithZero) {
  engine_test::WorkerLines worker(ZYL_ENGINE_WORKER_HOST);
  ASSERT_TRUE(worker.nextLine());
  ASSERT_TRUE(worker.write(R"({"id":5,"action":"shutdown"})"
                           "\n"));
  // The reply has to be written before the process ends, or the client could not tell a shutdown
  // from a crash.
  EXPECT_EQ(worker.nextLine(), R"({"id":5,"ok":true})");
  EXPECT_EQ(worker.exitStatus(), 0);
}

TEST_F(EngineWorkerProcess, EndOfInputEndsWithZeroEvenWhileARecoveryProbeRuns) {
  engine_test::WorkerLines worker(ZYL_ENGINE_WORKER_HOST);
  ASSERT_TRUE(worker.nextLine());
  // The reply to this command is still outstanding when the input closes.
  ASSERT_TRUE(worker.write(R"({"id":1,"action":"recovery","dropEvery":3})"
                           "\n"));
  // The worker sees the end of its input, which ends it like a shutdown but without a reply to
  // anyone.
  worker.closeInput();
  EXPECT_EQ(worker.exitStatus(), 0);
  // The process has ended, so whatever it wrote is already in the pipe and no wait is needed.
  EXPECT_FALSE(worker.nextLine(0ms));
}

TEST_F(EngineWorkerProcess, AServerThatCannotStartGivesOneReadyLineAndStatusTwo) {
  // Set before the launch, so that the child's server already fails in its first start.
  test::ScopedEnvironment failure("ZYL_TEST_ENGINE_START_FAILURE", kPortTaken);
  engine_test::WorkerLines worker(ZYL_ENGINE_WORKER_HOST);
  EXPECT_EQ(next(worker), (Json{{"event", "ready"}, {"ok", false}, {"text", kPortTaken}}));
  // Status 2 sets a failed start apart from the 0 of an orderly end.
  EXPECT_EQ(worker.exitStatus(), 2);
  EXPECT_FALSE(worker.nextLine(0ms));
}

}  // namespace
}  // namespace zyl::host
