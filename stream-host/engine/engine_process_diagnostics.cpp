#include "stream-host/engine/engine_process_diagnostics.hpp"

#include <chrono>
#include <memory>
#include <thread>

#include "stream-host/engine/engine_process_proxy.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kSettle = 300ms;
constexpr auto kRecoveryWindow = 6s;
constexpr auto kPause = 200ms;
constexpr auto kTry = 250ms;

EngineProcessReport check(const std::shared_ptr<EngineProcessProxy>& proxy) {
  proxy->start();
  EngineProcessReport report;
  report.initialState = proxy->discoveryState();
  std::this_thread::sleep_for(kSettle);
  report.workerMemoryMB = proxy->telemetrySnapshot().hostMemoryMB;
  proxy->terminateWorker();

  // A worker still answering because its end was not noticed yet does not
  // count: an unanswered try must come before the answered one.
  const auto deadline = Clock::now() + kRecoveryWindow;
  bool missed = false;
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(kPause);
    const bool answered = proxy->answersState(kTry);
    if (answered && missed) {
      report.restartRecovered = true;
      break;
    }
    if (Clock::now() >= deadline) break;
    missed = !answered;
  }
  proxy->stop();
  return report;
}

}  // namespace

platform::Json EngineProcessReport::json() const {
  return platform::Json{
      {"initialState", initialState}, {"restartRecovered", restartRecovered}, {"workerMemoryMB", workerMemoryMB}};
}

std::optional<std::string> EngineProcessReport::text() const {
  try {
    return json().dump(2);  // objects keep their members sorted
  } catch (const platform::Json::exception&) {
    return std::nullopt;
  }
}

EngineProcessReport EngineProcessDiagnostics::run() { return check(EngineProcessProxy::create()); }

EngineProcessReport EngineProcessDiagnostics::run(std::string workerExecutable) {
  return check(EngineProcessProxy::create(std::move(workerExecutable)));
}

std::string EngineProcessDiagnostics::errorLine(const std::string& description) {
  return platform::Json{{"error", description}}.dump(-1, ' ', false, platform::Json::error_handler_t::replace);
}

}  // namespace zyl::host
