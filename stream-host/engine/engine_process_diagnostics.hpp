#pragma once
// The engine process check: a real worker is started through a proxy of
// its own, asked for its state and telemetry, killed, and must be replaced
// by one that answers again. Blocks its caller for up to about 20 s (the
// worker's start-up of up to 10 s, the 6 s recovery window, its shutdown).
#include <optional>
#include <string>

#include "platform/json.hpp"

namespace zyl::host {

struct EngineProcessReport {
  std::string initialState;      // the worker's discovery state, or "offline"
  double workerMemoryMB = 0;     // from its telemetry; 0 without an answer
  bool restartRecovered = false;  // a replacement answered after the killed one stopped answering

  // {"initialState", "restartRecovered", "workerMemoryMB"}.
  platform::Json json() const;
  // Pretty-printed with sorted keys; nothing when it cannot be written.
  std::optional<std::string> text() const;
};

struct EngineProcessDiagnostics {
  EngineProcessDiagnostics() = delete;

  // With our own executable as the worker. Throws what the proxy's start
  // throws; the proxy is stopped before it returns.
  static EngineProcessReport run();
  // With the given worker executable.
  static EngineProcessReport run(std::string workerExecutable);

  // One line holding {"error": description}, escaped as JSON needs
  // (invalid UTF-8 replaced), without a line feed.
  static std::string errorLine(const std::string& description);
};

}  // namespace zyl::host
