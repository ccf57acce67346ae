// The engine process check against the scripted stand-in worker, and the
// stand-in wrapped in small scripts that keep it from ending or from
// coming back.
#include "stream-host/engine/engine_process_diagnostics.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/domain_error.hpp"
#include "platform/json.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

class EngineProcessDiagnosticsTest : public testing::Test {
 protected:
  int launches() const {
    std::ifstream file(log);
    int count = 0;
    for (std::string line; std::getline(file, line);) count += line == "launch";
    return count;
  }

  // A worker executable: `body` runs in sh with $FAKE the stand-in worker.
  std::string script(const std::string& name, const std::string& body) const {
    const auto path = folder.path() / name;
    std::ofstream(path) << "#!/bin/sh\nFAKE='" << ZYL_ENGINE_FAKE_WORKER << "'\n" << body << "\n";
    ::chmod(path.c_str(), 0700);
    return path.string();
  }

  test::TempFolder folder;
  std::filesystem::path log = folder.path() / "worker.log";
  test::ScopedEnvironment logSetting{"ZYL_FAKE_WORKER_LOG", log.string()};
};

TEST_F(EngineProcessDiagnosticsTest, AKilledWorkerIsReplacedAndAnswers) {
  const auto report = EngineProcessDiagnostics::run(ZYL_ENGINE_FAKE_WORKER);
  EXPECT_EQ(report.initialState, "available");
  EXPECT_EQ(report.workerMemoryMB, 48.5);
  EXPECT_TRUE(report.restartRecovered);
  EXPECT_EQ(launches(), 2);
  EXPECT_EQ(report.text(), "{\n  \"initialState\": \"available\",\n  \"restartRecovered\": true,\n"
                           "  \"workerMemoryMB\": 48.5\n}");
}

TEST_F(EngineProcessDiagnosticsTest, TelemetryTooLateCountsAsNoMemory) {
  test::ScopedEnvironment late("ZYL_FAKE_WORKER_LATE", "telemetry:1000");
  const auto report = EngineProcessDiagnostics::run(ZYL_ENGINE_FAKE_WORKER);
  EXPECT_EQ(report.workerMemoryMB, 0);
  EXPECT_TRUE(report.restartRecovered);
}

TEST_F(EngineProcessDiagnosticsTest, AWorkerThatNeverStoppedAnsweringIsNoRecovery) {
  const auto report = EngineProcessDiagnostics::run(script("stubborn", "trap '' TERM\nexec \"$FAKE\" \"$@\""));
  EXPECT_FALSE(report.restartRecovered);
  EXPECT_EQ(launches(), 1);
}

TEST_F(EngineProcessDiagnosticsTest, AWorkerThatDoesNotComeBackIsNoRecovery) {
  const auto marker = (folder.path() / "started").string();
  const auto report = EngineProcessDiagnostics::run(
      script("once", "[ -e '" + marker + "' ] && exit 3\ntouch '" + marker + "'\nexec \"$FAKE\" \"$@\""));
  EXPECT_EQ(report.initialState, "available");
  EXPECT_FALSE(report.restartRecovered);
}

TEST_F(EngineProcessDiagnosticsTest, AWorkerThatCannotStartIsTheProxysError) {
  try {
    EngineProcessDiagnostics::run(script("broken", "exit 2"));
    FAIL() << "no error";
  } catch (const platform::DomainFailure& failure) {
    EXPECT_EQ(failure.error(),
              (platform::DomainError{"ZYLEngineProcess", 1, "Worker ZYL Engine tidak merespons saat startup"}));
  }
  EXPECT_THROW(EngineProcessDiagnostics::run((folder.path() / "missing").string()), std::system_error);
}

TEST(EngineProcessDiagnosticsErrorLine, IsOneValidJSONObjectWhateverTheText) {
  for (const std::string description : {"plain", "quote \" and backslash \\", "line\nbreak", "bad \xff byte"}) {
    const std::string line = EngineProcessDiagnostics::errorLine(description);
    EXPECT_EQ(line.find('\n'), std::string::npos) << description;
    const auto parsed = platform::parseJson(line);
    ASSERT_TRUE(parsed.is_object());
    EXPECT_EQ(parsed.size(), 1u);
    if (description != "bad \xff byte") {
      EXPECT_EQ(parsed["error"], description);
    }
  }
}

}  // namespace
}  // namespace zyl::host
