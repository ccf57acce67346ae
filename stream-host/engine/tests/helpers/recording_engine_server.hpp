#pragma once
// An engine server that answers the worker from a script the test sets,
// records every operation it is asked for, and keeps the completions of
// "video" and "recovery" until the test runs them. Its controllers sit on a
// fake HID backend. Thread-safe: the worker's command thread and the test
// may use it at once.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "stream-host/engine/worker_engine_server.hpp"

namespace zyl::host::engine_test {

// What the recording server answers.
struct RecordingEngineScript {
  std::optional<std::string> startFailure;  // start() throws the socket error with this text
  std::string state = "offline";
  bool armed = false;
  bool active = false;
  bool configured = false;
  bool desktopTaken = true;
  bool desktopStopped = true;
  std::optional<WorkerEngineServer::DesktopOwnership> ownership;
  bool gamepadBackendAvailable = true;
  // configure() reports a status, a session start and end and a desktop
  // start and end through the callbacks, as a running server would.
  bool reportsOnConfigure = false;
};

class RecordingEngineServer final : public WorkerEngineServer {
 public:
  using Script = RecordingEngineScript;

  explicit RecordingEngineServer(Script script = {});

  // "configure 7 1920x1080", "audio 0.125 muted", … in the order asked.
  std::vector<std::string> calls() const;
  // Runs the kept completion; false when there is none.
  bool finishVideo(std::exception_ptr failure);
  bool finishRecovery(const RecoveryProbeReport& report);
  std::function<void(RecoveryProbeReport)> takeRecoveryCompletion();

  void setCallbacks(Callbacks callbacks) override;
  void start() override;
  void stop() override;
  std::string discoveryState() override;
  void configure(std::uint64_t token, const StreamProfile& profile) override;
  void armForReceiver(std::uint64_t token, const StreamProfile& profile) override;
  void disarmReceiverIfIdle() override;
  bool hasArmedReceiver() override;
  bool hasActiveClient() override;
  bool hasConfiguredSession() override;
  bool configureDesktop(const DesktopEngineAuthorization& authorization, const StreamProfile& profile) override;
  bool stopDesktop(const std::string& session, const std::string& generation) override;
  std::optional<DesktopOwnership> desktopOwnership() override;
  void stopActiveSession() override;
  void endConfiguredSession() override;
  void updateAudio(float volume, bool muted) override;
  void updateVideo(const StreamProfile& profile, std::function<void(std::exception_ptr failure)> completion) override;
  void runRecoveryProbe(std::uint32_t dropEvery, double delaySeconds, double durationSeconds,
                        std::function<void(RecoveryProbeReport report)> completion) override;
  TelemetryAccumulator& telemetry() override { return telemetry_; }
  MacVirtualGamepadManager& gamepads() override { return gamepads_; }
  void resetGamepads() override;

 private:
  void record(std::string call);

  mutable std::mutex mutex_;
  Script script_;
  std::vector<std::string> calls_;
  Callbacks callbacks_;
  std::function<void(std::exception_ptr)> videoCompletion_;
  std::function<void(RecoveryProbeReport)> recoveryCompletion_;
  TelemetryAccumulator telemetry_;
  MacVirtualGamepadManager gamepads_;
};

}  // namespace zyl::host::engine_test
