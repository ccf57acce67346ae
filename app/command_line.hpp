#pragma once
// The command line of the zyl-stream executable: which mode a list of
// arguments asks for, and the texts it prints.
#include <string>
#include <vector>

namespace zyl::app {

enum class Mode { usage, version, unknownSwitch };

struct Invocation {
  Mode mode = Mode::usage;
  std::string offending;  // the unknown switch, for unknownSwitch
};

Invocation parseCommandLine(const std::vector<std::string>& arguments);

// True when "--engine-worker" is among the arguments: the process is the
// host's media engine worker, whatever else the arguments ask.
bool requestsEngineWorker(const std::vector<std::string>& arguments);

// One compact JSON line: {"product":"ZYL Stream","version":"…"}.
std::string versionLine();
std::string usageText();

// Runs the invocation, writing to the given streams; returns the exit status.
int run(const std::vector<std::string>& arguments, std::string& out, std::string& err);

}  // namespace zyl::app
