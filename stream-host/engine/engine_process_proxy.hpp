#pragma once
// The application's handle on its engine worker. It starts the worker (our
// own executable with the single argument --engine-worker, standard input
// and output as pipes, standard error shared), waits until it answers,
// sends it typed commands and waits for their replies, and passes its
// events to the main queue. When a worker ends without stop(), the proxy
// reports it and starts a replacement 0.5 s later, which it sends the
// game-controller profile and then the last "configure" or "arm" again.
//
// Shared-owned (create()): the worker's watch thread, the scheduled restart
// and the recovery probes hold it weakly and do nothing once it is gone.
// Every operation may be called from any thread, any number at once; each
// blocks its caller until its own reply or its time-out, and all of them
// return at once when the worker ends. Without a worker each answers its
// default at once. Callbacks run on the main queue (platform::MainQueue),
// one per event, in the order the events were read.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/serial_queue.hpp"
#include "platform/task_group.hpp"
#include "stream-host/codecs/recovery_probe_report.hpp"
#include "stream-host/desktop/desktop_engine_authorization.hpp"
#include "stream-host/desktop/gamepad_backend_status.hpp"
#include "stream-host/desktop/gamepad_profile.hpp"
#include "stream-host/engine/engine_ipc_command.hpp"
#include "stream-host/engine/engine_ipc_message.hpp"
#include "stream-host/profile/stream_profile.hpp"
#include "stream-host/sender/engine_telemetry.hpp"

namespace zyl::host {

class WorkerProcess;

class EngineProcessProxy : public std::enable_shared_from_this<EngineProcessProxy> {
 public:
  struct Callbacks {
    std::function<void(const std::string& text)> onStatus;
    std::function<void()> onSessionStarted;
    std::function<void()> onSessionEnded;
    std::function<void()> onWorkerTerminated;  // the worker ended without stop()
    std::function<void(const std::string& generation, bool started)> onDesktopEvent;
  };

  // The worker's executable; our own unless a test names another.
  static std::shared_ptr<EngineProcessProxy> create(std::string executable = "/proc/self/exe");
  // Ends a running worker by closing its input; no restart follows.
  ~EngineProcessProxy();
  EngineProcessProxy(const EngineProcessProxy&) = delete;
  EngineProcessProxy& operator=(const EngineProcessProxy&) = delete;

  void setCallbacks(Callbacks callbacks);

  // Launches the worker unless one runs, then asks it for its "state" every
  // 0.25 s until it answers. Throws the launch's std::system_error, or the
  // domain error "ZYLEngineProcess" 1 when no answer came within 10 s or
  // the worker ended first (a worker that still runs is left running); its
  // text is the worker's own reason when its "ready" event gave one.
  void start();
  // Asks the worker to shut down (1 s), then terminates it if it still
  // runs. No restart follows, also not one already scheduled.
  void stop();

  // Each sets the command that a restarted worker receives again.
  void configure(std::uint64_t token, const StreamProfile& profile);
  void armForReceiver(std::uint64_t token, const StreamProfile& profile);
  // Each clears that command after its request.
  void disarmReceiverIfIdle();
  void endConfiguredSession();
  // Clears the command first. The reply's ok; nothing without a reply.
  std::optional<bool> configureDesktop(const DesktopEngineAuthorization& authorization, const StreamProfile& profile);
  std::optional<bool> stopDesktop(const std::string& session, const std::string& generation);
  // (session, generation) of an ok reply, "" for a member it lacks.
  std::optional<std::pair<std::string, std::string>> desktopOwnership();
  // The worker's discovery state word; "offline" without an answer.
  std::string discoveryState();
  // The reply's value; false without one.
  bool hasActiveClient();
  bool hasConfiguredSession();
  bool testGamepads();
  // Remembers the selection for restarts.
  bool setGamepadProfile(MacGamepadProfileSelection selection);
  // The worker's answer, kept; the last one known without an answer.
  MacGamepadBackendStatus gamepadStatus();
  EngineTelemetry telemetrySnapshot();
  void updateAudio(float volume, bool muted);
  void resetGamepads();
  // Returns at once; `completion` gets the report on a thread of its own.
  void runRecoveryProbe(std::uint32_t dropEvery, double delaySeconds, double durationSeconds,
                        std::function<void(RecoveryProbeReport report)> completion);

  // For the engine diagnostics. Whether the worker answers "state" within
  // `timeout` (any answer counts).
  bool answersState(std::chrono::nanoseconds timeout);
  // Asks the running worker to end (SIGTERM) as if it had failed: the proxy
  // then replaces it as after any end it did not ask for. False without a
  // running worker.
  bool terminateWorker();

 private:
  struct Pending;

  explicit EngineProcessProxy(std::string executable);
  EngineIPCCommand command(std::string action);
  // "configure" or "arm", kept for a replacement worker first.
  void sendSessionCommand(std::string action, std::uint64_t token, const StreamProfile& profile);
  std::optional<EngineIPCMessage> request(const EngineIPCCommand& command, std::chrono::nanoseconds timeout);
  // False when a restart found the proxy stopped.
  bool startWorker(bool restarting);
  // With lock_ held.
  std::shared_ptr<WorkerProcess> launch();
  void read(const EngineIPCMessage& message);
  // The worker of `launch` said, in its "ready" event, why it cannot serve.
  void startFailed(std::uint64_t launch, std::string reason);
  void deliver(const EngineIPCMessage& message);
  void workerTerminated(std::uint64_t launch);
  void restart(MacGamepadProfileSelection profile, const std::optional<EngineIPCCommand>& replay);
  void report(std::function<void(const Callbacks&)> call);

  const std::string executable_;
  std::mutex startLock_;  // one start or restart at a time
  std::mutex lock_;       // guards everything below; never held while writing to the worker
  std::shared_ptr<WorkerProcess> process_;
  std::uint64_t launches_ = 0;  // the number of process_'s launch
  std::optional<std::string> startFailure_;  // process_'s reason for not serving
  std::map<std::uint64_t, std::shared_ptr<Pending>> pending_;
  std::uint64_t nextID_ = 1;
  EngineTelemetry cachedTelemetry_;
  MacGamepadBackendStatus cachedGamepadStatus_ = MacGamepadBackendStatus::unavailable("Engine belum aktif");
  MacGamepadProfileSelection cachedGamepadProfile_ = MacGamepadProfileSelection::automatic;
  bool intentionalStop_ = false;
  std::optional<EngineIPCCommand> replayCommand_;
  std::mutex callbacksLock_;
  Callbacks callbacks_;
  platform::TaskGroup probes_;
  platform::SerialQueue restarts_;
};

}  // namespace zyl::host
