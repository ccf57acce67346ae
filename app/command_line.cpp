#include "app/command_line.hpp"

#include <algorithm>

#include "app/version.hpp"
#include "platform/json.hpp"

namespace zyl::app {

Invocation parseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return {Mode::usage, {}};
  if (arguments.size() == 1 && arguments[0] == "--version") return {Mode::version, {}};
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) return {Mode::usage, {}};
  for (const auto& argument : arguments) {
    if (argument != "--version") return {Mode::unknownSwitch, argument};
  }
  return {Mode::unknownSwitch, arguments.back()};
}

bool requestsEngineWorker(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), "--engine-worker") != arguments.end();
}

std::string versionLine() {
  return platform::writeJsonSorted(platform::Json{{"product", kProductName}, {"version", kVersion}});
}

std::string usageText() {
  return "Usage: zyl-stream [switch]\n"
         "  --version                    print the product and version as one JSON line\n"
         "  --help                       print this text\n"
         "  --engine-worker              run as the host's media engine worker (JSON lines on stdin/stdout)\n"
         "  --probe-engine-process       start an engine worker, kill it and check it is replaced (JSON)\n"
         "  --self-test-parity           run the parity and capability self-test (JSON)\n"
         "  --diagnose-encoders          report every video codec path and the display mode matching (JSON)\n"
         "  --probe-software-encoder     report the H.264 software encoder only (JSON)\n"
         "  --probe-hevc-encoder         report the HEVC encoder only (JSON)\n"
         "  --probe-color-converter      report the colour conversion path only (JSON)\n"
         "  --probe-bitrate-reconfigure  report the live bitrate change only (JSON)\n";
}

int run(const std::vector<std::string>& arguments, std::string& out, std::string& err) {
  const auto invocation = parseCommandLine(arguments);
  switch (invocation.mode) {
    case Mode::version:
      out += versionLine() + "\n";
      return 0;
    case Mode::usage:
      out += usageText();
      return 0;
    case Mode::unknownSwitch:
      err += "zyl-stream: unknown argument \"" + invocation.offending + "\"\n" + usageText();
      return 2;
  }
  return 2;
}

}  // namespace zyl::app
