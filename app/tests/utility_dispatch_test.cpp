// The utility switches' dispatch, over runners that record what ran.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/diagnostics_modes.hpp"
#include "platform/json.hpp"

namespace {

using zyl::app::UtilityRunners;
using zyl::host::EncoderProbeResult;
using zyl::platform::Json;

// An empty `status` means no utility was asked for, which differs from 0, a utility that passed.
// `ran` keeps the runners' names in call order.
struct Outcome {
  std::optional<int> status;
  std::string out;
  std::vector<std::string> ran;
};

// The results a diagnosis gives, in its order.
const std::vector<EncoderProbeResult> kDiagnosis = {
    {"HEVC encoder", true, "libx265 (software)"},
    {"H.264 software encoder", true, "libx264 (software)"},
    {"NV12/Metal color path", true, "swscale NV12/BGRA"},
    {"Display mode matching", true, "Display modes unavailable"},
};

class UtilityDispatch : public testing::Test {
 protected:
  // Builds new runners and a new record for each call. The lambdas point into the local `outcome`,
  // which is valid because they run only before it is returned. They read the fixture's fields
  // when called, so a test can change `parity` or `benchmark` between runs.
  Outcome run(const std::vector<std::string>& arguments) {
    Outcome outcome;
    auto ran = &outcome.ran;
    UtilityRunners runners;
    // Returns nothing, so the 0 expected for the worker is the dispatch's own; the 3 from the
    // codec probes below has to come through unchanged.
    runners.engineWorker = [ran] { ran->push_back("worker"); };
    runners.codecProbeWorker = [ran] {
      ran->push_back("probes");
      return 3;
    };
    runners.engineProcessProbe = [ran, this] {
      ran->push_back("engine");
      // Thrown after the call is recorded, so a failing probe still counts as having run.
      if (probeFailure) throw std::runtime_error(*probeFailure);
      return engineReport;
    };
    runners.paritySelfTest = [ran, this] {
      ran->push_back("parity");
      return parity;
    };
    runners.superResolutionBenchmark = [ran, this](const zyl::host::SuperResolutionBenchmark::Plan& plan) {
      ran->push_back("benchmark");
      // Gathered across all runs of a test, unlike `ran`, which starts empty each time.
      plans.push_back(plan);
      return benchmark;
    };
    runners.encoderDiagnostics = [ran, this] {
      ran->push_back("encoders");
      return diagnosis;
    };
    outcome.status = zyl::app::runRequestedUtility(arguments, outcome.out, runners);
    return outcome;
  }
  // Expects a printed array of objects and throws if one has no "name"; `[]` gives an empty list.
  static std::vector<std::string> names(const std::string& out) {
    std::vector<std::string> result;
    for (const auto& entry : zyl::platform::parseJson(out)) result.push_back(entry.at("name"));
    return result;
  }

  Json engineReport = {{"initialState", "ready"}, {"restartRecovered", true}, {"workerMemoryMB", 41.5}};
  std::optional<std::string> probeFailure;
  std::map<std::string, bool> parity = {{"extendedFeedback", true}, {"localCursor", true}};
  // Has a second "status" nested under "metalFX", apart from the top-level one that the benchmark
  // test varies.
  Json benchmark = {{"status", "unsupported"}, {"input", "1280x720"}, {"metalFX", {{"status", "measured"}}}};
  std::vector<zyl::host::SuperResolutionBenchmark::Plan> plans;
  // A copy for each test, so adding a result leaves the shared list as it was.
  std::vector<EncoderProbeResult> diagnosis = kDiagnosis;
};

TEST_F(UtilityDispatch, TheFirstSwitchInOrderWinsAndOthersAreNotLookedAt) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> ran;
    std::optional<int> status;
  };
  // The first six rows put the losing switch first, so order on the command line cannot be what
  // decides. `--self-test-parity --engine-worker` runs only the worker, for example.
  const Case cases[] = {
      {{"--self-test-parity", "--engine-worker"}, {"worker"}, 0},
      {{"--self-test-parity", "--codec-probe-worker", "--engine-worker"}, {"worker"}, 0},
      {{"--probe-engine-process", "--codec-probe-worker"}, {"probes"}, 3},
      {{"--diagnose-encoders", "--probe-engine-process", "--self-test-parity"}, {"engine"}, 0},
      {{"--diagnose-encoders", "--self-test-parity"}, {"parity"}, 0},
      {{"--diagnose-encoders", "--benchmark-vt-super-resolution"}, {"benchmark"}, 0},
      {{"--probe-hevc-encoder", "--diagnose-encoders"}, {"encoders"}, 0},
      // Only whole arguments count.
      {{"--self-test-parity=1", "--engine-worker=", "-diagnose-encoders"}, {}, std::nullopt},
      {{}, {}, std::nullopt},
      {{"--ui-review", "--unknown"}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto outcome = run(c.arguments);
    EXPECT_EQ(outcome.ran, c.ran) << testing::PrintToString(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << testing::PrintToString(c.arguments);
    // With no switch matched, nothing may be printed either.
    if (c.ran.empty()) {
      EXPECT_EQ(outcome.out, "");
    }
  }
}

TEST_F(UtilityDispatch, TheEngineProbePassesOnlyOnARecoveryThatIsTheBooleanTrue) {
  struct Case {
    const char* name;
    Json recovered;  // null: the key is missing
    int status;
  };
  // The text "true" and the number 1 must both fail, so a check that converts values to a boolean
  // would not do. A missing key fails too.
  const Case cases[] = {
      {"true", true, 0}, {"false", false, 1}, {"missing", nullptr, 1}, {"a text", "true", 1}, {"a number", 1, 1},
  };
  for (const auto& c : cases) {
    // Rebuilt for each case so that the key set by the case before does not linger.
    engineReport = {{"initialState", "ready"}};
    if (!c.recovered.is_null()) engineReport["restartRecovered"] = c.recovered;
    const auto outcome = run({"--probe-engine-process"});
    EXPECT_EQ(outcome.status, c.status) << c.name;
    // The whole report is printed on failure as well as on success.
    EXPECT_EQ(zyl::platform::parseJson(outcome.out), engineReport) << c.name;
    // A line break and two spaces before the key show the indented form; parsing alone would
    // accept compact output.
    EXPECT_NE(outcome.out.find("\n  \"initialState\""), std::string::npos) << "pretty-printed: " << outcome.out;
  }
}

TEST_F(UtilityDispatch, AnEngineProbeErrorIsOneValidJsonObjectEvenWithAQuote) {
  // The actual text has two quotes and one backslash, which would break the JSON if pasted in
  // unescaped.
  probeFailure = "Worker said \"no\" \\ twice";
  const auto outcome = run({"--probe-engine-process"});
  EXPECT_EQ(outcome.status, 1);
  ASSERT_EQ(outcome.out.back(), '\n');
  // The first line break found is also the last character, so there is no other.
  EXPECT_EQ(outcome.out.find('\n'), outcome.out.size() - 1) << "one line";
  EXPECT_EQ(zyl::platform::parseJson(outcome.out), (Json{{"error", *probeFailure}}));
}

TEST_F(UtilityDispatch, TheParitySelfTestFailsOnAnyFalseCheck) {
  EXPECT_EQ(run({"--self-test-parity"}).status, 0);
  // One false among two checks is enough to turn the status from 0 to 1, and the full map is still
  // printed.
  parity["localCursor"] = false;
  const auto outcome = run({"--self-test-parity"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(zyl::platform::parseJson(outcome.out), Json(parity));
}

TEST_F(UtilityDispatch, EncoderSwitchesSelectResultsInTheDiagnosisOrder) {
  // A fifth result that repeats the first one's name but fails. It shows that a switch selects
  // each result with its name, not just the first.
  diagnosis.push_back({"HEVC encoder", false, "second session refused"});
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> printed;
    int status;
  };
  // `--probe-hevc-encoder` alone picks results one and five; the first passes and the fifth fails,
  // so the status is 1. Adding `--diagnose-encoders` prints all five.
  // `--probe-bitrate-reconfigure` matches no result, and an empty selection counts as a failure.
  const Case cases[] = {
      {{"--probe-hevc-encoder", "--diagnose-encoders"},
       {"HEVC encoder", "H.264 software encoder", "NV12/Metal color path", "Display mode matching", "HEVC encoder"},
       1},
      {{"--probe-software-encoder", "--probe-color-converter"}, {"H.264 software encoder", "NV12/Metal color path"}, 0},
      {{"--probe-hevc-encoder"}, {"HEVC encoder", "HEVC encoder"}, 1},
      {{"--probe-bitrate-reconfigure"}, {}, 1},
  };
  for (const auto& c : cases) {
    const auto outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << testing::PrintToString(c.arguments);
    EXPECT_EQ(names(outcome.out), c.printed) << outcome.out;
  }
  EXPECT_EQ(run({"--probe-bitrate-reconfigure"}).out, "[]\n");
}

TEST_F(UtilityDispatch, EverySlashInAPrintedTextIsEscaped) {
  const auto encoders = run({"--probe-color-converter"});
  // In a raw string the backslash stands for itself, so the output must contain `\/`. JSON reads
  // that as a plain slash, which is why the parsed name below has none.
  EXPECT_NE(encoders.out.find(R"("name": "NV12\/Metal color path")"), std::string::npos) << encoders.out;
  EXPECT_NE(encoders.out.find(R"("detail": "swscale NV12\/BGRA")"), std::string::npos) << encoders.out;
  EXPECT_EQ(names(encoders.out), std::vector<std::string>{"NV12/Metal color path"});

  // The benchmark's output is a separate path from the encoder list and must escape in the same
  // way.
  benchmark["output"] = "1920x1080 via a/b";
  const auto timing = run({"--benchmark-vt-super-resolution"});
  EXPECT_NE(timing.out.find(R"("output": "1920x1080 via a\/b")"), std::string::npos) << timing.out;
  EXPECT_EQ(zyl::platform::parseJson(timing.out), benchmark);
}

TEST_F(UtilityDispatch, TheBenchmarkRunsItsPlanAndFailsOnlyOnTheTextFailed) {
  struct Case {
    const char* name;
    Json status;  // null: no "status"
    int exit;
  };
  // Only the text "failed" gives 1. A missing status or the number 1 passes, the reverse of the
  // engine probe, where anything but a true boolean fails.
  const Case cases[] = {
      {"failed", "failed", 1}, {"measured", "measured", 0}, {"missing", nullptr, 0}, {"not a text", 1, 0},
  };
  for (const auto& c : cases) {
    benchmark = {{"input", "1280x720"}};
    if (!c.status.is_null()) benchmark["status"] = c.status;
    const auto outcome = run({"--benchmark-vt-super-resolution"});
    EXPECT_EQ(outcome.status, c.exit) << c.name;
    EXPECT_EQ(zyl::platform::parseJson(outcome.out), benchmark) << c.name;
  }
  // Four runs have added plans by now; the first is examined. Its factor of 1.5 takes 1280x720 to
  // 1920x1080.
  ASSERT_FALSE(plans.empty());
  EXPECT_EQ(plans[0].inputWidth, 1280);
  EXPECT_EQ(plans[0].inputHeight, 720);
  // 1.5 has an exact binary form, so comparing floats for equality is sound here.
  EXPECT_EQ(plans[0].scaleFactor, 1.5F);
  EXPECT_EQ(plans[0].measuredFrames, 30);
  EXPECT_EQ(plans[0].warmupFrames, 3);
}

}  // namespace
