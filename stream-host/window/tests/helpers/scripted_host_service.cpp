#include "stream-host/window/tests/helpers/scripted_host_service.hpp"

#include <memory>

namespace zyl::host::test {

ScriptedHostService::ScriptedHostService() : state_(std::make_shared<const HostServiceSnapshot>()) {}

void ScriptedHostService::start(StartCompletion completion) {
  calls.emplace_back("start");
  if (completion) completion(nullptr);
}

void ScriptedHostService::armForReceiver(const std::string&, const StreamProfile&, ReceiverConnectionMode) {
  calls.emplace_back("armForReceiver");
}

void ScriptedHostService::updateAudio(float, bool) { calls.emplace_back("updateAudio"); }

int ScriptedHostService::desktopInputsAvailable() {
  calls.emplace_back("desktopInputsAvailable");
  return desktopInputs;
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
