// The diagnostics switches of the built executable, with the codec
// inspection it reads kept in a data folder of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/helpers/taken_port.hpp"
#include "platform/json.hpp"
#include "stream-host/codecs/codec_inspection.hpp"
#include "stream-host/codecs/inspection_context.hpp"
#include "stream-host/codecs/inspection_grid.hpp"
#include "stream-host/codecs/tests/helpers/fake_probe_runner.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::platform::Json;
namespace host = zyl::host;

struct Outcome {
  int status = -1;
  std::string out;
};

// Runs the executable against a data folder of its own. The test framework makes a new fixture for
// each test, so an inspection stored by one is not there for the next, which the test without an
// inspection relies on.
class ZylStreamDiagnostics : public testing::Test {
 protected:
  Outcome run(const std::vector<std::string>& arguments) const {
    // No X server: the display line says so, and matching stays available.
    // Every file the program or its worker keeps stays in the test's folder.
    zyl::test::ChildProcess child(ZYL_STREAM_EXECUTABLE, arguments,
                                  {{"XDG_DATA_HOME", data.path().string()},
                                   {"ZYL_KEYCHAIN_DIR", (data.path() / "keychain").string()},
                                   {"DISPLAY", ":65000"}});
    Outcome outcome;
    // Output is read to its end before the wait, so a full pipe cannot keep the child from
    // exiting.
    outcome.out = child.remainingOutput(60s);
    // A child that has not ended in time gives -1, which none of the expected statuses equals.
    outcome.status = child.wait(10s).value_or(-1);
    return outcome;
  }

  // Stores, where the executable looks, the inspection of a device that
  // cannot encode AV1.
  void storeInspection() const {
    const std::string context = host::inspectionContext();
    // Lies below the folder that run() passes as XDG_DATA_HOME; the two have to agree for the
    // executable to find the file.
    host::CodecInspection inspection(data.path() / "ZYL Stream" / "codec" / "device-inventory-v1.json", context);
    host::test::FakeProbeRunner runner([](host::RuntimeVideoCodec codec, host::RuntimeCodecOperation operation,
                                          const host::RuntimeCodecProfile&) -> std::uint32_t {
      // Codec and operation decide, the profile is ignored: encoding AV1 is unsupported at every
      // size, while decoding AV1 and all of H.264 and HEVC are supported.
      const bool av1Encode = codec == host::RuntimeVideoCodec::av1 && operation == host::RuntimeCodecOperation::encode;
      return av1Encode ? ZYLCodecSupportUnsupported : ZYLCodecSupportSupported;
    });
    const std::string report = host::runInspection(runner, std::nullopt).data();
    // The report is finished before the start, so the job only hands back a copy of it.
    inspection.inventory().start(context, true, [report] { return report; });
    // A failed ASSERT leaves only this helper; the calling test carries on and is still marked as
    // failed.
    ASSERT_TRUE(inspection.inventory().wait(context, 60));
  }

  // Pairs in a list rather than a map, because order matters and a name such as "HEVC encoder" can
  // appear twice.
  static std::vector<std::pair<std::string, bool>> verdicts(const Json& results) {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& result : results) out.emplace_back(result.at("name"), result.at("available"));
    return out;
  }

  zyl::test::TempFolder data;
};

TEST_F(ZylStreamDiagnostics, EachNarrowerSwitchPrintsOnlyItsResults) {
  storeInspection();
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, bool>> printed;
    int status;
  };
  // With two switches the results keep the order of the full report, so the software encoder
  // stands between the two HEVC entries. The status is 0 when everything printed is available, and
  // 1 when the list is empty.
  const Case cases[] = {
      {{"--probe-software-encoder"}, {{"H.264 software encoder", true}}, 0},
      {{"--probe-hevc-encoder"}, {{"HEVC encoder", true}, {"HEVC encoder", true}}, 0},
      {{"--probe-hevc-encoder", "--probe-software-encoder"},
       {{"HEVC encoder", true}, {"H.264 software encoder", true}, {"HEVC encoder", true}},
       0},
      {{"--probe-color-converter"}, {}, 1},
      {{"--probe-bitrate-reconfigure"}, {}, 1},
  };
  for (const auto& c : cases) {
    const auto [status, out] = run(c.arguments);
    EXPECT_EQ(status, c.status) << testing::PrintToString(c.arguments);
    EXPECT_EQ(verdicts(zyl::platform::parseJson(out)), c.printed) << out;
  }
}

TEST_F(ZylStreamDiagnostics, DiagnoseEncodersPrintsEverythingEvenWithANarrowerSwitch) {
  storeInspection();
  const auto [status, out] = run({"--probe-software-encoder", "--diagnose-encoders"});
  EXPECT_EQ(status, 1) << "AV1 encoding is not available";
  const auto results = zyl::platform::parseJson(out);
  // Eight of the nine entries are available; "Encode AV1" alone turns the status to 1.
  EXPECT_EQ(verdicts(results), (std::vector<std::pair<std::string, bool>>{{"Encode H.264", true},
                                                                         {"Decode H.264", true},
                                                                         {"HEVC encoder", true},
                                                                         {"Decode HEVC / H.265", true},
                                                                         {"Encode AV1", false},
                                                                         {"Decode AV1", true},
                                                                         {"H.264 software encoder", true},
                                                                         {"HEVC encoder", true},
                                                                         {"Display mode matching", true}}));
  // The display given by run() cannot be reached. The entry says so in its detail and still counts
  // as available.
  EXPECT_EQ(results.back().at("detail"), "Display modes unavailable");
  // Pretty-printed, keys in order.
  EXPECT_EQ(out.substr(0, 40), "[\n  {\n    \"available\": true,\n    \"detail");
  // The 40 characters compared above end inside "detail", so this completes the order: available,
  // detail, name.
  EXPECT_LT(out.find("\"detail\""), out.find("\"name\""));
  EXPECT_EQ(out.back(), '\n');
}

TEST_F(ZylStreamDiagnostics, WithoutAnInspectionNoCodecPathIsAvailable) {
  const auto [status, out] = run({"--diagnose-encoders"});
  EXPECT_EQ(status, 1);
  const auto results = zyl::platform::parseJson(out);
  // Stops here on another size, since the checks below index the list and read its last entry.
  ASSERT_EQ(results.size(), 7u);
  // Visits entries 0 to 5 and leaves out the last, which is available without an inspection.
  // Writing i + 1 keeps an empty list from wrapping around.
  for (std::size_t i = 0; i + 1 < results.size(); ++i) {
    EXPECT_FALSE(results[i].at("available")) << results[i].dump();
    EXPECT_EQ(results[i].at("detail"), host::kInspectionIncomplete);
  }
  EXPECT_TRUE(results.back().at("available"));
}

// Adds nothing to the fixture; it gives the benchmark a suite name of its own.
class ZylStreamSuperResolutionBenchmark : public ZylStreamDiagnostics {};

// No scaler on this system: unsupported, not failed, with the spatial side measured.
TEST_F(ZylStreamSuperResolutionBenchmark, PrintsTheTimingAsSortedJson) {
  // No inspection is stored first: the benchmark does its own measuring.
  const auto [status, out] = run({"--benchmark-vt-super-resolution"});
  EXPECT_EQ(status, 0) << out;
  const auto result = zyl::platform::parseJson(out);
  EXPECT_EQ(result.at("status"), "unsupported");
  EXPECT_EQ(result.at("input"), "1280x720");
  EXPECT_EQ(result.at("output"), "1920x1080");
  EXPECT_EQ(result.at("measuredFrames"), 30);
  EXPECT_EQ(result.at("warmupFrames"), 3);
  EXPECT_EQ(result.at("videoToolbox").at("status"), "unsupported");
  const auto& spatial = result.at("metalFX");
  EXPECT_EQ(spatial.at("status"), "measured");
  EXPECT_GT(spatial.at("meanMilliseconds").get<double>(), 0.0);
  // Times differ between machines, so only relations that hold on all of them are checked: a mean
  // above zero and a 95th percentile no greater than the maximum.
  EXPECT_LE(spatial.at("p95Milliseconds").get<double>(), spatial.at("maxMilliseconds").get<double>());
  EXPECT_LT(out.find("\"input\""), out.find("\"metalFX\""));
  // Two spaces match only the outermost "status"; the nested ones are indented further.
  EXPECT_NE(out.find("\n  \"status\""), std::string::npos);  // pretty-printed
}

// The checks that run the engine worker, which binds its fixed media port.
class ZylStreamEngineProbe : public ZylStreamDiagnostics {};

// The worker starts, is killed, and the worker started in its place answers.
TEST_F(ZylStreamEngineProbe, ARealWorkerIsReplacedAfterItIsKilled) {
  // The result is not kept, so the port is taken and given back within this statement. That shows
  // it is free for the worker.
  ASSERT_TRUE(zyl::app_test::takeLoopbackPort(48300)) << "the engine's port stays taken";
  // The engine probe wins over "--diagnose-encoders": the output is one object, not the list of
  // codec results.
  const auto [status, out] = run({"--probe-engine-process", "--diagnose-encoders"});
  EXPECT_EQ(status, 0) << out;
  const auto report = zyl::platform::parseJson(out);
  EXPECT_EQ(report.at("restartRecovered"), true) << out;
  // The state depends on how far the worker has come, so only its type is checked.
  EXPECT_TRUE(report.at("initialState").is_string()) << out;
  EXPECT_GT(report.at("workerMemoryMB").get<double>(), 0) << out;
  EXPECT_LT(out.find("\"initialState\""), out.find("\"restartRecovered\""));
  EXPECT_LT(out.find("\"restartRecovered\""), out.find("\"workerMemoryMB\""));
}

// The worker cannot start: this test holds its media port. The error names
// the worker's own reason.
TEST_F(ZylStreamEngineProbe, AnEngineProcessThatCannotStartIsAnErrorObject) {
  // Kept in a variable, unlike in the test above, so the port stays taken until the test ends.
  const auto taken = zyl::app_test::takeLoopbackPort(48300);
  ASSERT_TRUE(taken);

  const auto [status, out] = run({"--probe-engine-process", "--diagnose-encoders"});
  EXPECT_EQ(status, 1);
  // Compares the bytes: the error is one compact line on standard output, not pretty-printed like
  // the results.
  EXPECT_EQ(out, "{\"error\":\"Port TLS 48300 sedang dipakai atau tidak tersedia\"}\n");
}

}  // namespace
