#pragma once
// The executable's utility modes. Each looks for its switches among the
// arguments (whole arguments, exact match) and, when one is there, runs
// its work, writes its JSON report to `out` and gives the process's exit
// status; nothing when none of its switches is there. The work itself comes
// from UtilityRunners, so tests run the dispatch in process. Nothing is
// written to standard error.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-host/engine/encoder_diagnostics.hpp"
#include "stream-host/probes/super_resolution_benchmark.hpp"

namespace zyl::app {

struct UtilityRunners {
  // The engine worker; in the executable it ends the process itself.
  std::function<void()> engineWorker;
  // The codec probe worker of the host's inspection; its exit status.
  std::function<int()> codecProbeWorker;
  // The engine process report; throws when no worker could be started.
  std::function<platform::Json()> engineProcessProbe;
  std::function<std::map<std::string, bool>()> paritySelfTest;
  std::function<platform::Json(const host::SuperResolutionBenchmark::Plan&)> superResolutionBenchmark;
  // Every encoder diagnostics result, in the diagnosis's order.
  std::function<std::vector<host::EncoderProbeResult>()> encoderDiagnostics;

  // The real ones.
  static UtilityRunners system();
};

// The first present of "--engine-worker", "--codec-probe-worker",
// "--probe-engine-process", "--self-test-parity" runs, else
// runRequestedEncoderProbe().
std::optional<int> runRequestedUtility(const std::vector<std::string>& arguments, std::string& out,
                                       const UtilityRunners& runners);

// "--probe-engine-process": the report, or {"error": …} when the probe
// fails; 0 only when its "restartRecovered" is the boolean true.
std::optional<int> runEngineProcessProbe(const std::vector<std::string>& arguments, std::string& out,
                                         const UtilityRunners& runners);

// "--self-test-parity": the checks as pretty JSON with sorted keys; 1 when
// any of them is false.
std::optional<int> runParitySelfTest(const std::vector<std::string>& arguments, std::string& out,
                                     const UtilityRunners& runners);

// "--benchmark-vt-super-resolution" first, whatever else is there: the
// timing of 1280×720 at 1.5x, 30 frames after 3 warm-up frames; 1 when its
// "status" is the text "failed". Otherwise "--diagnose-encoders" prints
// every encoder result and "--probe-color-converter",
// "--probe-bitrate-reconfigure", "--probe-software-encoder" and
// "--probe-hevc-encoder" each the results of one name, in the diagnosis's
// order; 1 when nothing was chosen or a chosen result is not available.
// Both reports write "/" as "\/" inside their texts, as scripts that
// compare them byte for byte expect.
std::optional<int> runRequestedEncoderProbe(const std::vector<std::string>& arguments, std::string& out,
                                            const UtilityRunners& runners);

}  // namespace zyl::app
