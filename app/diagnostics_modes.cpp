/*
 * Matches the utility switches to injected runners and turns what they return into text on `out`
 * and an exit status. runRequestedUtility() tries the modes in a fixed order: an empty status
 * passes on to the next one, a set status ends the search. The text is appended, so whatever `out`
 * held before stays in front of it.
 */
#include "app/diagnostics_modes.hpp"

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include "app/engine_worker_mode.hpp"
#include "stream-host/engine/engine_process_diagnostics.hpp"
#include "stream-host/engine/error_description.hpp"
#include "stream-host/engine/parity_diagnostics.hpp"
#include "stream-host/probes/probe_worker.hpp"

namespace zyl::app {
namespace {

using host::EncoderProbeResult;

// Each narrower switch and the name of the results it selects. The first
// two name paths this host has no result for: alone, they select nothing.
constexpr std::pair<std::string_view, std::string_view> kEncoderSwitches[] = {
    {"--probe-color-converter", "NV12/Metal color path"},
    {"--probe-bitrate-reconfigure", "Live bitrate reconfigure"},
    {"--probe-software-encoder", "H.264 software encoder"},
    {"--probe-hevc-encoder", "HEVC encoder"},
};

bool present(const std::vector<std::string>& arguments, std::string_view name) {
  return std::find(arguments.begin(), arguments.end(), name) != arguments.end();
}

// A "/" can only stand inside a JSON text, so every one of them is escaped.
std::string escapeSlashes(const std::string& json) {
  // Turns a/b into a\/b, which a JSON reader takes as the same text.
  std::string escaped;
  escaped.reserve(json.size());
  for (const char c : json) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// Pretty-printed with sorted keys; nothing when it is not valid UTF-8.
std::optional<std::string> pretty(const platform::Json& value) {
  try {
    return value.dump(2);
  } catch (const platform::Json::exception&) {
    return std::nullopt;
  }
}

// The status is judged from the result itself, even when it could not be written and `out` stayed
// as it was. A result that is no object, or whose "status" is missing or not a text, gives 0.
std::optional<int> runSuperResolutionBenchmark(std::string& out, const UtilityRunners& runners) {
  const auto result = runners.superResolutionBenchmark({1280, 720, 1.5F, 30, 3});
  if (const auto text = pretty(result)) out += escapeSlashes(*text) + "\n";
  const auto status = result.is_object() ? result.find("status") : result.end();
  const bool failed = status != result.end() && status->is_string() && *status == "failed";
  return failed ? 1 : 0;
}

}  // namespace

UtilityRunners UtilityRunners::system() {
  UtilityRunners runners;
  runners.engineWorker = runEngineWorker;
  runners.codecProbeWorker = [] { return host::runCodecProbeWorker(); };
  // The conversion to JSON belongs to the runner, so an exception from it is caught together with
  // those of the probe.
  runners.engineProcessProbe = [] { return host::EngineProcessDiagnostics::run().json(); };
  runners.paritySelfTest = [] { return host::ParityDiagnostics::run(); };
  runners.superResolutionBenchmark = [](const host::SuperResolutionBenchmark::Plan& plan) {
    return host::SuperResolutionBenchmark::run(plan);
  };
  runners.encoderDiagnostics = [] { return host::EncoderDiagnostics::run(std::nullopt); };
  return runners;
}

std::optional<int> runRequestedUtility(const std::vector<std::string>& arguments, std::string& out,
                                       const UtilityRunners& runners) {
  if (present(arguments, "--engine-worker")) {
    runners.engineWorker();
    // Reached only with a runner that returns; the real one ends the process.
    return 0;
  }
  if (present(arguments, "--codec-probe-worker")) return runners.codecProbeWorker();
  // An optional that holds 0 is true here, so a success ends the search just as a failure does.
  if (auto status = runEngineProcessProbe(arguments, out, runners)) return status;
  if (auto status = runParitySelfTest(arguments, out, runners)) return status;
  return runRequestedEncoderProbe(arguments, out, runners);
}

std::optional<int> runEngineProcessProbe(const std::vector<std::string>& arguments, std::string& out,
                                         const UtilityRunners& runners) {
  if (!present(arguments, "--probe-engine-process")) return std::nullopt;
  platform::Json report;
  // An exception of whatever type becomes an error line and status 1, so the mode still prints a
  // report.
  try {
    report = runners.engineProcessProbe();
  } catch (...) {
    out += host::EngineProcessDiagnostics::errorLine(host::errorDescription(std::current_exception())) + "\n";
    return 1;
  }
  const auto text = pretty(report);
  if (!text) {
    out += host::EngineProcessDiagnostics::errorLine("The engine process report cannot be written as JSON") + "\n";
    return 1;
  }
  out += *text + "\n";
  const auto recovered = report.is_object() ? report.find("restartRecovered") : report.end();
  // The report is already written whatever this finds. A missing value, the text "true" or a
  // report that is no object all count as not recovered.
  const bool passed = recovered != report.end() && recovered->is_boolean() && recovered->get<bool>();
  return passed ? 0 : 1;
}

std::optional<int> runParitySelfTest(const std::vector<std::string>& arguments, std::string& out,
                                     const UtilityRunners& runners) {
  if (!present(arguments, "--self-test-parity")) return std::nullopt;
  return host::ParityDiagnostics::report(runners.paritySelfTest(), out);
}

std::optional<int> runRequestedEncoderProbe(const std::vector<std::string>& arguments, std::string& out,
                                            const UtilityRunners& runners) {
  if (present(arguments, "--benchmark-vt-super-resolution")) return runSuperResolutionBenchmark(out, runners);
  const bool all = present(arguments, "--diagnose-encoders");
  // Holds result names, not switches. They are views of the constant table, so they stay valid.
  std::vector<std::string_view> selected;
  for (const auto& [name, result] : kEncoderSwitches) {
    if (present(arguments, name)) selected.push_back(result);
  }
  // Leaves before the diagnostics run, so a start without these switches does not pay for them.
  if (!all && selected.empty()) return std::nullopt;

  std::vector<EncoderProbeResult> chosen;
  // The runner is called the same way for one switch as for all, and the choice only filters what
  // it returns. Several results of one name are all kept, and walking the results rather than the
  // switches keeps their order.
  for (const auto& result : runners.encoderDiagnostics()) {
    if (all || std::find(selected.begin(), selected.end(), result.name) != selected.end()) chosen.push_back(result);
  }
  if (const auto text = host::EncoderDiagnostics::text(chosen)) out += escapeSlashes(*text) + "\n";
  // any_of over an empty list is false, so the empty case needs its own test:
  // "--probe-color-converter" alone, with no result of that name, gives 1.
  const bool failed = chosen.empty() || std::any_of(chosen.begin(), chosen.end(),
                                                    [](const EncoderProbeResult& result) { return !result.available; });
  return failed ? 1 : 0;
}

}  // namespace zyl::app
