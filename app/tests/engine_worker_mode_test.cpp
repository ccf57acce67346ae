// The built executable as the engine worker, over the real engine server on
// its fixed media port. Every file the worker keeps stays in the test's
// folder, and it looks for no screen.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/tests/helpers/taken_port.hpp"
#include "platform/json.hpp"
#include "stream-host/engine/tests/helpers/stream_profile_fixture.hpp"
#include "stream-host/engine/tests/helpers/worker_lines.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::host::engine_test::WorkerLines;
using zyl::platform::Json;
using zyl::test::ScopedEnvironment;

constexpr std::uint16_t kEnginePort = 48300;

class ZylStreamEngineWorker : public testing::Test {
 protected:
  static std::string line(const Json& command) { return command.dump() + "\n"; }

  static Json next(WorkerLines& worker) {
    const auto reply = worker.nextLine();
    return reply ? zyl::platform::parseJson(*reply) : Json();
  }

  zyl::test::TempFolder home;
  ScopedEnvironment homeSetting{"HOME", home.path().string()};
  ScopedEnvironment dataSetting{"XDG_DATA_HOME", (home.path() / "data").string()};
  ScopedEnvironment configSetting{"XDG_CONFIG_HOME", (home.path() / "config").string()};
  ScopedEnvironment keychainSetting{"ZYL_KEYCHAIN_DIR", (home.path() / "keychain").string()};
  ScopedEnvironment displaySetting{"DISPLAY", ":65000"};
};

// Whatever else is asked for, the worker runs, answers on its input and
// ends with 0 when its input ends.
TEST_F(ZylStreamEngineWorker, RunsBeforeAnythingElseAndAnswersUntilItsInputEnds) {
  WorkerLines worker(ZYL_STREAM_EXECUTABLE, {"--version", "--engine-worker"});
  EXPECT_EQ(worker.nextLine(), R"({"event":"ready","ok":true})");
  ASSERT_TRUE(worker.write(R"({"id":1,"action":"state"})"
                           "\n"));
  EXPECT_EQ(worker.nextLine(), R"({"id":1,"ok":true,"text":"offline"})");
  worker.closeInput();
  EXPECT_EQ(worker.exitStatus(), 0);
  EXPECT_FALSE(worker.nextLine(0ms));
}

TEST_F(ZylStreamEngineWorker, ATakenMediaPortGivesOneReadyLineAndStatusTwo) {
  const auto taken = zyl::app_test::takeLoopbackPort(kEnginePort);
  WorkerLines worker(ZYL_STREAM_EXECUTABLE, {"--engine-worker"});
  EXPECT_EQ(worker.nextLine(),
            R"({"event":"ready","ok":false,"text":"Port TLS 48300 sedang dipakai atau tidak tersedia"})");
  EXPECT_EQ(worker.exitStatus(), 2);
  EXPECT_FALSE(worker.nextLine(0ms));
}

// Commands reach the server the executable runs: an incomplete one changes
// nothing, and a configured session keeps its token through "disarm".
TEST_F(ZylStreamEngineWorker, CommandsChangeTheServersStateOnlyWhenComplete) {
  const Json profile(zyl::host::engine_test::streamProfile());
  const std::pair<Json, Json> steps[] = {
      {{{"id", 1}, {"action", "configure"}, {"profile", profile}},
       {{"id", 1}, {"ok", false}, {"text", "Profil engine tidak lengkap"}}},
      {{{"id", 2}, {"action", "hasConfigured"}}, {{"id", 2}, {"ok", true}, {"value", false}}},
      {{{"id", 3}, {"action", "state"}}, {{"id", 3}, {"ok", true}, {"text", "offline"}}},
      {{{"id", 4}, {"action", "arm"}, {"token", 5}, {"profile", profile}}, {{"id", 4}, {"ok", true}}},
      {{{"id", 5}, {"action", "state"}}, {{"id", 5}, {"ok", true}, {"text", "available"}}},
      {{{"id", 6}, {"action", "disarm"}}, {{"id", 6}, {"ok", true}}},
      {{{"id", 7}, {"action", "hasArmed"}}, {{"id", 7}, {"ok", true}, {"value", false}}},
      {{{"id", 8}, {"action", "configure"}, {"token", 6}, {"profile", profile}}, {{"id", 8}, {"ok", true}}},
      {{{"id", 9}, {"action", "disarm"}}, {{"id", 9}, {"ok", true}}},
      {{{"id", 10}, {"action", "hasArmed"}}, {{"id", 10}, {"ok", true}, {"value", true}}},
      {{{"id", 11}, {"action", "state"}}, {{"id", 11}, {"ok", true}, {"text", "starting"}}},
      {{{"id", 12}, {"action", "endConfigured"}}, {{"id", 12}, {"ok", true}}},
      {{{"id", 13}, {"action", "hasConfigured"}}, {{"id", 13}, {"ok", true}, {"value", false}}},
  };
  WorkerLines worker(ZYL_STREAM_EXECUTABLE, {"--engine-worker"});
  ASSERT_EQ(worker.nextLine(), R"({"event":"ready","ok":true})");
  for (const auto& [command, reply] : steps) {
    ASSERT_TRUE(worker.write(line(command)));
    EXPECT_EQ(next(worker), reply) << command.dump();
  }
}

// Without a session the recovery probe answers at once; input ending right
// behind it still ends the worker with 0, after both answers.
TEST_F(ZylStreamEngineWorker, EndOfInputBehindARecoveryProbeEndsWithZero) {
  WorkerLines worker(ZYL_STREAM_EXECUTABLE, {"--engine-worker"});
  ASSERT_EQ(worker.nextLine(), R"({"event":"ready","ok":true})");
  ASSERT_TRUE(worker.write(line({{"id", 1}, {"action", "recovery"}, {"dropEvery", 3}}) +
                           line({{"id", 2}, {"action", "state"}})));
  worker.closeInput();
  EXPECT_EQ(worker.exitStatus(), 0);
  const Json recovery = next(worker);
  EXPECT_EQ(recovery["id"], 1);
  EXPECT_EQ(recovery["recovery"]["message"], "Sesi media belum aktif");
  EXPECT_EQ(recovery["recovery"]["recoveryRequested"], false);
  EXPECT_EQ(next(worker)["id"], 2);
}

}  // namespace
