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
  return "Usage: zyl-stream [--version]\n"
         "  --version   print the product and version as one JSON line\n"
         "  --help      print this text\n";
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
