#include "stream-host/window/tests/helpers/scripted_host_service.hpp"

#include <memory>

#include "platform/main_queue.hpp"
#include "stream-host/service/host_service_error.hpp"

namespace zyl::host::test {

ScriptedHostService::ScriptedHostService() : state_(std::make_shared<const HostServiceSnapshot>()) {}

void ScriptedHostService::start(StartCompletion completion) {
  calls.emplace_back("start");
  if (completion) completion(startFailure);
}

void ScriptedHostService::armForReceiver(const std::string&, const StreamProfile&, ReceiverConnectionMode) {
  calls.emplace_back("armForReceiver");
}

void ScriptedHostService::updateAudio(float, bool) { calls.emplace_back("updateAudio"); }

int ScriptedHostService::desktopInputsAvailable() {
  calls.emplace_back("desktopInputsAvailable");
  return desktopInputs;
}

namespace {

template <class Result>
void answerLater(std::function<void(Result)> completion, Result result) {
  if (!completion) return;
  platform::MainQueue::async([completion = std::move(completion), result = std::move(result)] { completion(result); });
}

}  // namespace

void ScriptedHostService::engineTelemetry(std::function<void(EngineTelemetry)> completion) {
  calls.emplace_back("engineTelemetry");
  if (!engineAnswers) return;
  answerLater(std::move(completion), telemetry);
}

void ScriptedHostService::gamepadStatus(std::function<void(MacGamepadBackendStatus)> completion) {
  calls.emplace_back("gamepadStatus");
  if (!engineAnswers) return;
  answerLater(std::move(completion), gamepads);
}

void ScriptedHostService::hasConfiguredSession(std::function<void(bool)> completion) {
  calls.emplace_back("hasConfiguredSession");
  if (!engineAnswers) return;
  answerLater(std::move(completion), configuredSession);
}

void ScriptedHostService::setGamepadProfile(MacGamepadProfileSelection selection,
                                            std::function<void(bool)> completion) {
  calls.emplace_back("setGamepadProfile");
  gamepadProfiles.push_back(selection);
  answerLater(std::move(completion), engineRequestsSucceed);
}

void ScriptedHostService::testGamepads(std::function<void(bool)> completion) {
  calls.emplace_back("testGamepads");
  answerLater(std::move(completion), engineRequestsSucceed);
}

void ScriptedHostService::resetGamepads() { calls.emplace_back("resetGamepads"); }

void ScriptedHostService::disarmReceiverIfIdle() { calls.emplace_back("disarmReceiverIfIdle"); }

void ScriptedHostService::clearPassiveArm() { calls.emplace_back("clearPassiveArm"); }

std::vector<DesktopHostLease> ScriptedHostService::desktopLeases() {
  calls.emplace_back("desktopLeases");
  return leases;
}

void ScriptedHostService::stopDesktopFromUI(const std::string&, const std::string&,
                                            std::function<void(bool)> completion) {
  calls.emplace_back("stopDesktopFromUI");
  answerLater(std::move(completion), desktopStops);
}

void ScriptedHostService::cast(std::string, std::string, StreamProfile, ReceiverConnectionMode, bool, std::string,
                               std::optional<std::uint64_t>, CastCompletion completion) {
  calls.emplace_back("cast");
  platform::MainQueue::async([completion = std::move(completion)] {
    if (completion) completion(nullptr);
  });
}

void ScriptedHostService::stop(std::string, std::string, ReceiverStopCompletion completion) {
  calls.emplace_back("stop");
  platform::MainQueue::async([completion = std::move(completion)] {
    if (completion) completion(nullptr);
  });
}

void ScriptedHostService::freezeForQuit(std::optional<std::string>, std::function<void(bool)> completion) {
  calls.emplace_back("freezeForQuit");
  answerLater(std::move(completion), quitAnswers);
}

void ScriptedHostService::thawAfterQuit() { calls.emplace_back("thawAfterQuit"); }

void ScriptedHostService::stopForQuit(std::string, std::function<void(bool)> completion) {
  calls.emplace_back("stopForQuit");
  answerLater(std::move(completion), quitAnswers);
}

void ScriptedHostService::shutdownForQuit(std::function<void()> completion) {
  calls.emplace_back("shutdownForQuit");
  platform::MainQueue::async([completion = std::move(completion)] {
    if (completion) completion();
  });
}

namespace {

template <class Value>
void refuseLater(HostServiceApi::TVTestCompletion<Value> completion) {
  platform::MainQueue::async([completion = std::move(completion)] {
    if (completion) completion(std::make_exception_ptr(HostServiceError::receiver("not scripted")));
  });
}

}  // namespace

void ScriptedHostService::benchmarkTV(std::string, std::string, StreamProfile, BenchmarkProgress,
                                      TVTestCompletion<TVBenchmarkReport> completion) {
  calls.emplace_back("benchmarkTV");
  refuseLater(std::move(completion));
}

void ScriptedHostService::testNetwork(std::string, std::string, TVTestCompletion<NetworkTestReport> completion) {
  calls.emplace_back("testNetwork");
  refuseLater(std::move(completion));
}

void ScriptedHostService::analyzeAudio(std::string, std::string, TVTestCompletion<AudioAnalysisReport> completion) {
  calls.emplace_back("analyzeAudio");
  refuseLater(std::move(completion));
}

void ScriptedHostService::testSpeakers(std::string, std::string, TVTestCompletion<std::int64_t> completion) {
  calls.emplace_back("testSpeakers");
  refuseLater(std::move(completion));
}

void ScriptedHostService::testStability(std::string, std::string, StreamProfile, std::int64_t, StabilityProgress,
                                        TVTestCompletion<StabilityTestReport> completion) {
  calls.emplace_back("testStability");
  refuseLater(std::move(completion));
}

void ScriptedHostService::runRecoveryProbe(std::function<void(RecoveryProbeReport)> completion) {
  calls.emplace_back("runRecoveryProbe");
  platform::MainQueue::async([completion = std::move(completion)] {
    if (completion) completion(RecoveryProbeReport{});
  });
}

void ScriptedHostService::pairLocal(std::string, std::uint16_t, std::optional<ZYLLocalRecord>,
                                    std::optional<std::string>, std::shared_ptr<smart::ZYLSmartFence>,
                                    PairCompletion completion) {
  calls.emplace_back("pairLocal");
  std::variant<ZYLLocalRecord, std::exception_ptr> result = pairedRecord;
  if (localFailure) result = localFailure;
  answerLater(std::move(completion), std::move(result));
}

void ScriptedHostService::requestLocalStream(std::string, std::uint16_t, std::optional<ZYLLocalRecord>,
                                             std::optional<std::string>, std::optional<std::string>, int,
                                             std::shared_ptr<smart::ZYLSmartFence>, StreamCompletion completion) {
  calls.emplace_back("requestLocalStream");
  answerLater(std::move(completion), localFailure);
}

void ScriptedHostService::setOnStatus(std::function<void(const std::string&)> hook) {
  calls.emplace_back("setOnStatus");
  onStatus = std::move(hook);
}

void ScriptedHostService::setOnDesktopProfile(std::function<void(const StreamProfile&)> hook) {
  calls.emplace_back("setOnDesktopProfile");
  onDesktopProfile = std::move(hook);
}

void ScriptedHostService::setOnDesktopChanged(std::function<void()> hook) {
  calls.emplace_back("setOnDesktopChanged");
  onDesktopChanged = std::move(hook);
}

void ScriptedHostService::setOnSessionStarted(std::function<void()> hook) {
  calls.emplace_back("setOnSessionStarted");
  onSessionStarted = std::move(hook);
}

void ScriptedHostService::setOnSessionEnded(std::function<void()> hook) {
  calls.emplace_back("setOnSessionEnded");
  onSessionEnded = std::move(hook);
}

void ScriptedHostService::setOnRemoteCastAccepted(
    std::function<void(const std::string&, const std::string&, const std::string&)> hook) {
  calls.emplace_back("setOnRemoteCastAccepted");
  onRemoteCastAccepted = std::move(hook);
}

void ScriptedHostService::setOnApplicationState(std::function<void(const MacApplicationSessionState&)> hook) {
  calls.emplace_back("setOnApplicationState");
  onApplicationState = std::move(hook);
  if (onApplicationState) onApplicationState(applicationState);
}

void ScriptedHostService::publish(HostServiceSnapshot snapshot) {
  state_.publish(std::make_shared<const HostServiceSnapshot>(std::move(snapshot)));
}

}  // namespace zyl::host::test
