#pragma once
// The engine server as its worker process drives it: the operations the
// worker's commands call and the four callbacks the worker turns into
// events. The media engine's EngineServer implements it.
//
// The worker calls the operations from its command thread, one at a time;
// the server guards its own state. It invokes the callbacks on the main
// queue (platform::MainQueue); completions may run on any thread, after the
// call has returned.
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "stream-host/codecs/recovery_probe_report.hpp"
#include "stream-host/desktop/desktop_engine_authorization.hpp"
#include "stream-host/desktop/virtual_gamepad_manager.hpp"
#include "stream-host/profile/stream_profile.hpp"
#include "stream-host/sender/telemetry_accumulator.hpp"

namespace zyl::host {

class WorkerEngineServer {
 public:
  struct Callbacks {
    std::function<void(const std::string& text)> onStatus;
    std::function<void()> onSessionStarted;  // a session without desktop authorization
    std::function<void()> onSessionEnded;
    std::function<void(const std::string& generation, bool started)> onDesktopEvent;
  };

  // The configured desktop authorization's identifiers.
  struct DesktopOwnership {
    std::string session;
    std::string generation;
  };

  virtual ~WorkerEngineServer() = default;

  // Set before start().
  virtual void setCallbacks(Callbacks callbacks) = 0;
  // Starts the media listener; throws what keeps it from starting. Does
  // nothing when it runs already.
  virtual void start() = 0;
  // Stops the listener and any session and forgets arming and configuration.
  virtual void stop() = 0;
  // "offline", "available", "starting" or "streaming".
  virtual std::string discoveryState() = 0;

  virtual void configure(std::uint64_t token, const StreamProfile& profile) = 0;
  virtual void armForReceiver(std::uint64_t token, const StreamProfile& profile) = 0;
  // Forgets the armed token unless a session is configured or connected.
  virtual void disarmReceiverIfIdle() = 0;
  virtual bool hasArmedReceiver() = 0;
  virtual bool hasActiveClient() = 0;
  virtual bool hasConfiguredSession() = 0;
  // Whether the server took the desktop session.
  virtual bool configureDesktop(const DesktopEngineAuthorization& authorization, const StreamProfile& profile) = 0;
  // Whether the server stopped exactly that desktop session.
  virtual bool stopDesktop(const std::string& session, const std::string& generation) = 0;
  virtual std::optional<DesktopOwnership> desktopOwnership() = 0;
  virtual void stopActiveSession() = 0;
  virtual void endConfiguredSession() = 0;

  // Stores the volume (1.0 is 100 %) and mute in the profile and hands them
  // to a running capture.
  virtual void updateAudio(float volume, bool muted) = 0;
  // Live change of the running session; `completion` gets null or the failure.
  virtual void updateVideo(const StreamProfile& profile, std::function<void(std::exception_ptr failure)> completion) = 0;
  // `completion` runs once, at once without a streaming session.
  virtual void runRecoveryProbe(std::uint32_t dropEvery, double delaySeconds, double durationSeconds,
                                std::function<void(RecoveryProbeReport report)> completion) = 0;

  virtual TelemetryAccumulator& telemetry() = 0;
  // The input injector's virtual controllers, and its reset of them.
  virtual MacVirtualGamepadManager& gamepads() = 0;
  virtual void resetGamepads() = 0;
};

}  // namespace zyl::host
