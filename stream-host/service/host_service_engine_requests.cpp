#include <memory>
#include <utility>

#include "platform/main_queue.hpp"
#include "stream-host/service/host_service.hpp"

namespace zyl::host {
namespace {

// Asks the worker on `queue` and answers on the main queue; the proxy is
// held weakly, so a request left behind a closing service answers `fallback`.
template <class Result, class Ask>
void answerOnMainQueue(platform::SerialQueue& queue, const std::shared_ptr<EngineProcessProxy>& engine, Ask ask,
                       Result fallback, std::function<void(Result)> completion) {
  queue.async([engine = std::weak_ptr<EngineProcessProxy>(engine), ask = std::move(ask),
               fallback = std::move(fallback), completion = std::move(completion)]() mutable {
    Result result = std::move(fallback);
    if (const auto proxy = engine.lock()) result = ask(*proxy);
    if (!completion) return;
    platform::MainQueue::async(
        [completion = std::move(completion), result = std::move(result)] { completion(result); });
  });
}

MacGamepadBackendStatus engineNotRunning() { return MacGamepadBackendStatus::unavailable("Engine belum aktif"); }

}  // namespace

void HostService::engineTelemetry(std::function<void(EngineTelemetry)> completion) {
  answerOnMainQueue<EngineTelemetry>(
      engineRequests_, engine_, [](EngineProcessProxy& proxy) { return proxy.telemetrySnapshot(); }, {},
      std::move(completion));
}

void HostService::gamepadStatus(std::function<void(MacGamepadBackendStatus)> completion) {
  answerOnMainQueue<MacGamepadBackendStatus>(
      engineRequests_, engine_, [](EngineProcessProxy& proxy) { return proxy.gamepadStatus(); }, engineNotRunning(),
      std::move(completion));
}

void HostService::hasConfiguredSession(std::function<void(bool)> completion) {
  answerOnMainQueue<bool>(
      engineRequests_, engine_, [](EngineProcessProxy& proxy) { return proxy.hasConfiguredSession(); }, false,
      std::move(completion));
}

void HostService::setGamepadProfile(MacGamepadProfileSelection selection, std::function<void(bool)> completion) {
  answerOnMainQueue<bool>(
      engineRequests_, engine_,
      [selection](EngineProcessProxy& proxy) { return proxy.setGamepadProfile(selection); }, false,
      std::move(completion));
  // Queued behind it: the controllers of the new profile.
  refreshInputOffer();
}

void HostService::testGamepads(std::function<void(bool)> completion) {
  answerOnMainQueue<bool>(
      engineRequests_, engine_, [](EngineProcessProxy& proxy) { return proxy.testGamepads(); }, false,
      std::move(completion));
}

void HostService::resetGamepads() {
  answerOnMainQueue<bool>(
      engineRequests_, engine_,
      [](EngineProcessProxy& proxy) {
        proxy.resetGamepads();
        return true;
      },
      false, nullptr);
}

void HostService::disarmReceiverIfIdle() {
  answerOnMainQueue<bool>(
      engineRequests_, engine_,
      [](EngineProcessProxy& proxy) {
        proxy.disarmReceiverIfIdle();
        return true;
      },
      false, nullptr);
}

}  // namespace zyl::host
