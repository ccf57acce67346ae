#pragma once
// The command line of the zyl-stream executable: which mode a list of
// arguments asks for, and the texts it prints.
#include <optional>
#include <string>
#include <vector>

namespace zyl::app {

enum class Mode { application, usage, version };

// "--help" (or "-h") anywhere prints the usage, else "--version" anywhere
// the version; everything else opens the application, unknown arguments
// ignored.
Mode parseCommandLine(const std::vector<std::string>& arguments);

// True when "--ui-review" is among the arguments: the windows open with
// their actions isolated.
bool requestsReview(const std::vector<std::string>& arguments);

// True when "--engine-worker" is among the arguments: the process is the
// host's media engine worker, whatever else the arguments ask.
bool requestsEngineWorker(const std::vector<std::string>& arguments);

// True when "--mobile-client" is among the arguments: the process is the
// phone and tablet client alone, without the host or player role.
bool requestsMobileClient(const std::vector<std::string>& arguments);
// True when "--tv-client" is among the arguments: the same client in its
// television form, full screen; it wins over "--mobile-client".
bool requestsTVClient(const std::vector<std::string>& arguments);

// One compact JSON line: {"product":"ZYL Stream","version":"…"}.
std::string versionLine();
std::string usageText();

// Runs a mode that prints (usage, version), writing to `out`; returns the
// exit status. None for the application, which the caller opens.
std::optional<int> run(const std::vector<std::string>& arguments, std::string& out);

}  // namespace zyl::app
