// The application's proxy against a scripted stand-in worker process.
#include "stream-host/engine/engine_process_proxy.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "platform/domain_error.hpp"
#include "platform/main_queue.hpp"
#include "stream-host/desktop/tests/helpers/lease_fixture.hpp"
#include "stream-host/engine/tests/helpers/stream_profile_fixture.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using Clock = std::chrono::steady_clock;

constexpr const char* kRestarting = "ZYL Engine berhenti; menjalankan worker pengganti…";

StreamProfile profile() { return engine_test::streamProfile(); }

class EngineProcessProxyTest : public testing::Test {
 protected:
  EngineProcessProxyTest() {
    proxy->setCallbacks({
        .onStatus = [this](const std::string& text) { seen.push_back("status:" + text); },
        .onSessionStarted = [this] { seen.push_back("started"); },
        .onSessionEnded = [this] { seen.push_back("ended"); },
        .onWorkerTerminated = [this] { seen.push_back("terminated"); },
        .onDesktopEvent =
            [this](const std::string& generation, bool started) {
              seen.push_back("desktop:" + generation + (started ? ":started" : ":ended"));
            },
    });
  }

  // Runs the main queue until `done` holds or `timeout` passes.
  bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      mainQueue.runPending();
      if (done()) return true;
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
  }

  // The stand-in's log: one entry per launch, holding the commands it read.
  std::vector<std::vector<Json>> launches() const {
    std::vector<std::vector<Json>> launches;
    std::ifstream file(log);
    for (std::string line; std::getline(file, line);) {
      if (line == "launch") launches.emplace_back();
      else if (!launches.empty()) launches.back().push_back(platform::parseJson(line));
    }
    return launches;
  }

  static std::vector<std::string> actions(const std::vector<Json>& commands) {
    std::vector<std::string> actions;
    for (const auto& command : commands) actions.push_back(command["action"]);
    return actions;
  }

  // The commands of a launch after its start-up "state" questions.
  std::vector<Json> afterHandshake(std::size_t launch) const {
    const auto all = launches();
    if (launch >= all.size()) return {};
    std::vector<Json> commands;
    for (const auto& command : all[launch]) {
      if (command["action"] != "state") commands.push_back(command);
    }
    return commands;
  }

  test::TempFolder folder;
  std::filesystem::path log = folder.path() / "worker.log";
  test::ScopedEnvironment logSetting{"ZYL_FAKE_WORKER_LOG", log.string()};
  platform::TestMainQueue mainQueue;
  std::vector<std::string> seen;  // callbacks, on the main queue
  std::shared_ptr<EngineProcessProxy> proxy = EngineProcessProxy::create(ZYL_ENGINE_FAKE_WORKER);
};

TEST_F(EngineProcessProxyTest, StartsOneWorkerWithTheSwitchAndTypedOperationsReadItsReplies) {
  proxy->start();
  proxy->start();
  EXPECT_EQ(launches().size(), 1u) << "the stand-in refuses any other arguments than --engine-worker";

  EXPECT_EQ(proxy->discoveryState(), "available");
  EXPECT_TRUE(proxy->hasActiveClient());
  EXPECT_TRUE(proxy->hasConfiguredSession());
  EXPECT_TRUE(proxy->testGamepads());
  EXPECT_TRUE(proxy->setGamepadProfile(MacGamepadProfileSelection::dualShock4));
  EXPECT_EQ(proxy->configureDesktop(lease_test::record(), profile()), true);
  EXPECT_EQ(proxy->stopDesktop("session-1", "generation-1"), true);
  EXPECT_EQ(proxy->desktopOwnership(), (std::pair<std::string, std::string>{"session-1", ""}));
  EXPECT_EQ(proxy->gamepadStatus(), MacGamepadBackendStatus::unavailable("tidak ada uhid"));
  EXPECT_EQ(proxy->telemetrySnapshot().state, "streaming");
  proxy->updateAudio(0.5f, true);

  std::promise<RecoveryProbeReport> probe;
  proxy->runRecoveryProbe(3, 0.5, 2.0, [&probe](RecoveryProbeReport report) { probe.set_value(report); });
  EXPECT_EQ(probe.get_future().get().message, "pulih");

  const auto commands = launches().at(0);
  const Json audio = commands.at(commands.size() - 2);
  EXPECT_EQ(audio["volume"], 0.5);
  EXPECT_EQ(audio["muted"], true);
  EXPECT_EQ(commands.back(), (Json{{"id", commands.back()["id"]}, {"action", "recovery"}, {"dropEvery", 3},
                                   {"delaySeconds", 0.5}, {"durationSeconds", 2.0}}));

  proxy->stop();
  EXPECT_EQ(actions(launches().at(0)).back(), "shutdown");
  std::this_thread::sleep_for(1s);
  mainQueue.runPending();
  EXPECT_EQ(launches().size(), 1u) << "a stopped worker is not replaced";
  EXPECT_TRUE(seen.empty());
}

TEST_F(EngineProcessProxyTest, WithoutAWorkerEachOperationGivesItsDefaultAtOnce) {
  EXPECT_EQ(proxy->telemetrySnapshot(), EngineTelemetry{});
  EXPECT_EQ(proxy->telemetrySnapshot().backend, "FFmpeg libx264 software") << "the encoder a session would use";
  EXPECT_EQ(proxy->discoveryState(), "offline");
  EXPECT_FALSE(proxy->hasActiveClient());
  EXPECT_FALSE(proxy->setGamepadProfile(MacGamepadProfileSelection::generic));
  EXPECT_EQ(proxy->configureDesktop(lease_test::record(), profile()), std::nullopt);
  EXPECT_EQ(proxy->desktopOwnership(), std::nullopt);
  EXPECT_EQ(proxy->gamepadStatus(), MacGamepadBackendStatus::unavailable("Engine belum aktif"));
  std::promise<RecoveryProbeReport> probe;
  proxy->runRecoveryProbe(4, 1, 3, [&probe](RecoveryProbeReport report) { probe.set_value(report); });
  EXPECT_EQ(probe.get_future().get(), (RecoveryProbeReport{.recoveryRequested = false, .recovered = false,
                                                           .recoveryMilliseconds = 0,
                                                           .message = "Worker engine tidak merespons uji recovery"}));
}

TEST_F(EngineProcessProxyTest, AWorkerThatFirstAnswersAfterThreeSecondsIsAccepted) {
  test::ScopedEnvironment silent("ZYL_FAKE_WORKER_SILENT_FOR", "3000");
  EXPECT_NO_THROW(proxy->start());
  EXPECT_EQ(proxy->discoveryState(), "available");
}

TEST_F(EngineProcessProxyTest, AWorkerSilentForMoreThanTenSecondsFailsTheStart) {
  test::ScopedEnvironment silent("ZYL_FAKE_WORKER_SILENT_FOR", "11000");
  try {
    proxy->start();
    FAIL() << "start succeeded";
  } catch (const platform::DomainFailure& failure) {
    EXPECT_EQ(failure.error(), (platform::DomainError{"ZYLEngineProcess", 1, "Worker ZYL Engine tidak merespons saat startup"}));
  }
}

TEST_F(EngineProcessProxyTest, AnExecutableThatCannotStartFailsTheStartAndLeavesNoWorker) {
  auto missing = EngineProcessProxy::create("/nonexistent/zyl-stream");
  EXPECT_THROW(missing->start(), std::system_error);
  EXPECT_EQ(missing->discoveryState(), "offline");
}

TEST_F(EngineProcessProxyTest, AWorkerThatDiesWakesItsWaiterAndIsReplacedWithTheProfileAndConfiguration) {
  test::ScopedEnvironment die("ZYL_FAKE_WORKER_DIE_ON", "hasActive");
  proxy->start();
  proxy->setGamepadProfile(MacGamepadProfileSelection::dualSense);
  proxy->configure(0xFEDC'BA98'7654'3210, profile());

  const auto asked = Clock::now();
  EXPECT_FALSE(proxy->hasActiveClient());
  EXPECT_LT(Clock::now() - asked, 1500ms) << "the waiter wakes with the worker's end, not at its 2 s time-out";

  ASSERT_TRUE(eventually([&] { return afterHandshake(1).size() >= 2; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"terminated", std::string("status:") + kRestarting}));
  const auto replayed = afterHandshake(1);
  EXPECT_EQ(actions(replayed), (std::vector<std::string>{"setGamepadProfile", "configure"}));
  EXPECT_EQ(replayed[0]["gamepadProfile"], "dualSense");
  EXPECT_EQ(replayed[1]["token"], 0xFEDC'BA98'7654'3210u);
  EXPECT_EQ(replayed[1]["profile"], Json(profile()));
  EXPECT_EQ(replayed[1].size(), 4u) << "id, action, token and profile only";

  std::uint64_t previous = 0;
  for (const auto& launch : launches()) {
    for (const auto& command : launch) {
      EXPECT_GT(command["id"].get<std::uint64_t>(), previous) << "ids stay unique across the restart";
      previous = command["id"];
    }
  }
  EXPECT_TRUE(proxy->hasActiveClient()) << "the replacement answers";
}

TEST_F(EngineProcessProxyTest, TheReplacementReceivesOnlyTheLastSessionCommandStillStanding) {
  struct Case {
    const char* name;
    std::function<void(EngineProcessProxy&)> last;
    std::vector<std::string> replayed;
  };
  const Case cases[] = {
      {"arm", [](auto& p) { p.armForReceiver(9, profile()); }, {"setGamepadProfile", "arm"}},
      {"configure then end",
       [](auto& p) {
         p.configure(9, profile());
         p.endConfiguredSession();
       },
       {"setGamepadProfile"}},
      {"arm then disarm",
       [](auto& p) {
         p.armForReceiver(9, profile());
         p.disarmReceiverIfIdle();
       },
       {"setGamepadProfile"}},
      {"configure then desktop",
       [](auto& p) {
         p.configure(9, profile());
         p.configureDesktop(lease_test::record(), profile());
       },
       {"setGamepadProfile"}},
  };
  test::ScopedEnvironment die("ZYL_FAKE_WORKER_DIE_ON", "hasActive");
  for (const auto& c : cases) {
    std::filesystem::remove(log);
    auto fresh = EngineProcessProxy::create(ZYL_ENGINE_FAKE_WORKER);
    fresh->start();
    c.last(*fresh);
    fresh->hasActiveClient();
    ASSERT_TRUE(eventually([&] { return afterHandshake(1).size() >= c.replayed.size(); })) << c.name;
    std::this_thread::sleep_for(300ms);  // nothing more follows
    EXPECT_EQ(actions(afterHandshake(1)), c.replayed) << c.name;
    fresh->stop();
  }
}

TEST_F(EngineProcessProxyTest, StopDuringTheRestartDelayPreventsTheRestart) {
  test::ScopedEnvironment die("ZYL_FAKE_WORKER_DIE_ON", "hasActive");
  proxy->start();
  proxy->hasActiveClient();
  proxy->stop();
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(launches().size(), 1u);
}

// The worker ends while stop() still waits for its answer, so the end is
// noticed with the worker still in place: only the stop keeps it from
// being reported and replaced.
TEST_F(EngineProcessProxyTest, AWorkerEndingDuringStopIsNeitherReportedNorReplaced) {
  test::ScopedEnvironment die("ZYL_FAKE_WORKER_DIE_ON", "shutdown");
  proxy->start();
  proxy->stop();
  std::this_thread::sleep_for(1500ms);  // past the restart delay
  mainQueue.runPending();
  EXPECT_EQ(launches().size(), 1u);
  EXPECT_TRUE(seen.empty()) << "no termination callback, no restarting status";
}

TEST_F(EngineProcessProxyTest, ALateReplyIsDroppedAndTheNextRequestGetsItsOwn) {
  test::ScopedEnvironment late("ZYL_FAKE_WORKER_LATE", "telemetry:1000");
  proxy->start();
  EXPECT_EQ(proxy->telemetrySnapshot().state, "ready") << "the kept snapshot after the 0.5 s time-out";
  std::this_thread::sleep_for(700ms);  // the late reply arrives meanwhile
  EXPECT_EQ(proxy->discoveryState(), "available");
  EXPECT_EQ(proxy->telemetrySnapshot().state, "ready");
}

TEST_F(EngineProcessProxyTest, RepliesOutOfOrderReachTheirOwnCallers) {
  test::ScopedEnvironment late("ZYL_FAKE_WORKER_LATE", "recovery:1000");
  proxy->start();
  std::promise<RecoveryProbeReport> probe;
  auto report = probe.get_future();
  proxy->runRecoveryProbe(4, 1, 3, [&probe](RecoveryProbeReport result) { probe.set_value(result); });
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(proxy->telemetrySnapshot().state, "streaming");
  EXPECT_EQ(proxy->discoveryState(), "available");
  EXPECT_EQ(report.get().message, "pulih");
}

TEST_F(EngineProcessProxyTest, EventsReachTheCallbacksOnTheMainQueueInTheirOrder) {
  test::ScopedEnvironment events("ZYL_FAKE_WORKER_EVENTS", "1");
  proxy->start();
  EXPECT_TRUE(seen.empty()) << "callbacks wait for the main queue";
  const std::vector<std::string> expected{"status:Engine siap", "status:", "started", "desktop:generation-1:started",
                                          "ended"};
  EXPECT_TRUE(eventually([&] { return seen.size() >= expected.size(); }));
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace zyl::host
