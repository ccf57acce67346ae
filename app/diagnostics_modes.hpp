#pragma once
// The executable's diagnostics modes. Each looks for its switches among the
// arguments and, when one is there, runs its check, writes its JSON report
// to `out` and gives the process's exit status; nothing when none is there.
#include <optional>
#include <string>
#include <vector>

namespace zyl::app {

// "--probe-engine-process": a worker of our own is killed and must come
// back. The report, or {"error": …} when no worker starts; 0 only when
// the worker came back.
std::optional<int> runEngineProcessProbe(const std::vector<std::string>& arguments, std::string& out);

// "--self-test-parity": the five parity and capability checks as pretty
// JSON with sorted keys; 1 when any of them is false.
std::optional<int> runParitySelfTest(const std::vector<std::string>& arguments, std::string& out);

// "--diagnose-encoders" prints every encoder diagnostics result;
// "--probe-color-converter", "--probe-bitrate-reconfigure",
// "--probe-software-encoder" and "--probe-hevc-encoder" each the results
// of one name. 1 when nothing was chosen or a chosen result is not
// available.
std::optional<int> runRequestedEncoderProbe(const std::vector<std::string>& arguments, std::string& out);

// "--benchmark-vt-super-resolution": the super-resolution timing of
// 1280×720 at 1.5x, 30 frames after 3 warm-up frames, as pretty JSON with
// sorted keys; 1 when its "status" is "failed".
std::optional<int> runSuperResolutionBenchmark(const std::vector<std::string>& arguments, std::string& out);

}  // namespace zyl::app
