#include "app/diagnostics_modes.hpp"

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include "platform/json.hpp"
#include "stream-host/engine/encoder_diagnostics.hpp"
#include "stream-host/engine/engine_process_diagnostics.hpp"
#include "stream-host/engine/error_description.hpp"
#include "stream-host/engine/parity_diagnostics.hpp"
#include "stream-host/probes/super_resolution_benchmark.hpp"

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

}  // namespace

std::optional<int> runEngineProcessProbe(const std::vector<std::string>& arguments, std::string& out) {
  if (!present(arguments, "--probe-engine-process")) return std::nullopt;
  host::EngineProcessReport report;
  try {
    report = host::EngineProcessDiagnostics::run();
  } catch (...) {
    out += host::EngineProcessDiagnostics::errorLine(host::errorDescription(std::current_exception())) + "\n";
    return 1;
  }
  const auto text = report.text();
  if (!text) {
    out += host::EngineProcessDiagnostics::errorLine("The engine process report cannot be written as JSON") + "\n";
    return 1;
  }
  out += *text + "\n";
  return report.restartRecovered ? 0 : 1;
}

std::optional<int> runParitySelfTest(const std::vector<std::string>& arguments, std::string& out) {
  if (!present(arguments, "--self-test-parity")) return std::nullopt;
  return host::ParityDiagnostics::report(host::ParityDiagnostics::run(), out);
}

std::optional<int> runRequestedEncoderProbe(const std::vector<std::string>& arguments, std::string& out) {
  const bool all = present(arguments, "--diagnose-encoders");
  std::vector<std::string_view> selected;
  for (const auto& [name, result] : kEncoderSwitches) {
    if (present(arguments, name)) selected.push_back(result);
  }
  if (!all && selected.empty()) return std::nullopt;

  const auto results = host::EncoderDiagnostics::run(std::nullopt);
  std::vector<EncoderProbeResult> chosen;
  for (const auto& result : results) {
    if (all || std::find(selected.begin(), selected.end(), result.name) != selected.end()) chosen.push_back(result);
  }
  if (const auto text = host::EncoderDiagnostics::text(chosen)) out += *text + "\n";
  const bool failed = chosen.empty() || std::any_of(chosen.begin(), chosen.end(),
                                                    [](const EncoderProbeResult& result) { return !result.available; });
  return failed ? 1 : 0;
}

std::optional<int> runSuperResolutionBenchmark(const std::vector<std::string>& arguments, std::string& out) {
  if (!present(arguments, "--benchmark-vt-super-resolution")) return std::nullopt;
  const auto result = host::SuperResolutionBenchmark::run({1280, 720, 1.5F, 30, 3});
  out += result.dump(2, ' ', false, platform::Json::error_handler_t::replace) + "\n";
  return result.value("status", std::string()) == "failed" ? 1 : 0;
}

}  // namespace zyl::app
