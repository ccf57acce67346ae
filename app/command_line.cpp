/*
 * Works out from the argument list what the process is asked to be, and writes the texts of the
 * modes that only print. Each question is a search through the whole list, so position and
 * repetition do not matter. run() acts on the mode that parseCommandLine() picks, while the other
 * requests are answered separately and may hold at the same time, which leaves it to the caller to
 * rank them.
 */
#include "app/command_line.hpp"

#include <algorithm>
#include <string_view>

#include "app/version.hpp"
#include "platform/json.hpp"

namespace zyl::app {

namespace {

// Compares whole arguments, case included: "--version=1" does not match "--version".
bool contains(const std::vector<std::string>& arguments, std::string_view wanted) {
  return std::find(arguments.begin(), arguments.end(), wanted) != arguments.end();
}

}  // namespace

// The order of the tests is the ranking: "--version --help" gives the usage, because help is
// looked for first.
Mode parseCommandLine(const std::vector<std::string>& arguments) {
  if (contains(arguments, "--help") || contains(arguments, "-h")) return Mode::usage;
  if (contains(arguments, "--version")) return Mode::version;
  return Mode::application;
}

bool requestsReview(const std::vector<std::string>& arguments) { return contains(arguments, "--ui-review"); }

bool requestsEngineWorker(const std::vector<std::string>& arguments) {
  return contains(arguments, "--engine-worker");
}

bool requestsMobileClient(const std::vector<std::string>& arguments) {
  return contains(arguments, "--mobile-client");
}

bool requestsTVClient(const std::vector<std::string>& arguments) { return contains(arguments, "--tv-client"); }

// Has no line end of its own; run() adds it.
std::string versionLine() {
  return platform::writeJsonSorted(platform::Json{{"product", kProductName}, {"version", kVersion}});
}

// Ends with a newline already, so run() appends it as it is.
std::string usageText() {
  return "Usage: zyl-stream [switch]\n"
         "Without a switch, opens the main window with both roles on the X display ($DISPLAY);\n"
         "a second start brings the running instance to the front.\n"
         "  --login-item                 start as a login item: both roles, no window\n"
         "  --mobile-client              open the mobile client\n"
         "  --tv-client                  open the television client\n"
         "  --ui-review                  open the windows with their actions isolated, for review\n"
         "  --version                    print the product and version as one JSON line\n"
         "  --help                       print this text\n"
         "  --engine-worker              run as the host's media engine worker (JSON lines on stdin/stdout)\n"
         "  --codec-probe-worker         run the host's codec probes for its inspection (JSON lines on stdin/stdout)\n"
         "  --probe-engine-process       start an engine worker, kill it and check it is replaced (JSON)\n"
         "  --self-test-parity           run the parity and capability self-test (JSON)\n"
         "  --diagnose-encoders          report every video codec path and the display mode matching (JSON)\n"
         "  --probe-software-encoder     report the H.264 software encoder only (JSON)\n"
         "  --probe-hevc-encoder         report the HEVC encoder only (JSON)\n"
         "  --probe-color-converter      report the colour conversion path only (JSON)\n"
         "  --probe-bitrate-reconfigure  report the live bitrate change only (JSON)\n";
}

// Appends to `out` without clearing it, and leaves it untouched for the application.
std::optional<int> run(const std::vector<std::string>& arguments, std::string& out) {
  switch (parseCommandLine(arguments)) {
    case Mode::version:
      out += versionLine() + "\n";
      return 0;
    case Mode::usage:
      out += usageText();
      return 0;
    case Mode::application:
      return std::nullopt;
  }
  // Reached only by a value outside the three modes, which then counts as the application.
  return std::nullopt;
}

}  // namespace zyl::app
