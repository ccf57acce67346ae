#include "stream-host/engine/engine_process_proxy.hpp"

#include <semaphore>
#include <thread>
#include <vector>

#include "platform/domain_error.hpp"
#include "platform/main_queue.hpp"
#include "stream-host/engine/engine_line_buffer.hpp"
#include "stream-host/engine/error_description.hpp"
#include "stream-host/engine/worker_process.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kRequestTimeout = 2s;
constexpr auto kTelemetryTimeout = 500ms;
constexpr auto kRecoveryTimeout = 12s;
constexpr auto kShutdownTimeout = 1s;
constexpr auto kHandshakeTry = 250ms;
constexpr auto kHandshakeDeadline = 10s;
constexpr auto kRestartDelay = 500ms;

constexpr const char* kWorkerSwitch = "--engine-worker";
constexpr const char* kRestartingStatus = "ZYL Engine berhenti; menjalankan worker pengganti…";

// The worker's own reason when it said why it cannot serve.
platform::DomainFailure handshakeFailure(const std::optional<std::string>& reason) {
  return platform::DomainFailure({"ZYLEngineProcess", 1, reason.value_or("Worker ZYL Engine tidak merespons saat startup")});
}

RecoveryProbeReport unansweredProbe() {
  return {.recoveryRequested = false,
          .recovered = false,
          .recoveryMilliseconds = 0,
          .message = "Worker engine tidak merespons uji recovery"};
}

}  // namespace

// One request waiting for its reply from the worker of one launch.
struct EngineProcessProxy::Pending {
  std::uint64_t launch = 0;
  std::binary_semaphore answered{0};
  std::optional<EngineIPCMessage> response;  // set before `answered` is released
};

std::shared_ptr<EngineProcessProxy> EngineProcessProxy::create(std::string executable) {
  return std::shared_ptr<EngineProcessProxy>(new EngineProcessProxy(std::move(executable)));
}

EngineProcessProxy::EngineProcessProxy(std::string executable)
    : executable_(std::move(executable)), restarts_("id.zylstream.engine-proxy.restart") {}

EngineProcessProxy::~EngineProcessProxy() {
  std::shared_ptr<WorkerProcess> process;
  {
    std::lock_guard lock(lock_);
    intentionalStop_ = true;
    process = std::move(process_);
  }
}  // `process` goes first: its closed input ends the worker

void EngineProcessProxy::setCallbacks(Callbacks callbacks) {
  std::lock_guard lock(callbacksLock_);
  callbacks_ = std::move(callbacks);
}

EngineIPCCommand EngineProcessProxy::command(std::string action) {
  std::lock_guard lock(lock_);
  return {.id = nextID_++, .action = std::move(action)};
}

std::optional<EngineIPCMessage> EngineProcessProxy::request(const EngineIPCCommand& command,
                                                            std::chrono::nanoseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  auto pending = std::make_shared<Pending>();
  std::shared_ptr<WorkerProcess> process;
  {
    std::lock_guard lock(lock_);
    if (!process_) return std::nullopt;
    process = process_;
    pending->launch = launches_;
    pending_[command.id] = pending;
  }
  const auto forget = [&] {
    std::lock_guard lock(lock_);
    pending_.erase(command.id);
  };
  const auto line = command.encodedLine();
  if (!line || !process->write(*line, timeout)) {
    forget();
    return std::nullopt;
  }
  if (pending->answered.try_acquire_until(deadline)) return pending->response;
  forget();
  return std::nullopt;
}

void EngineProcessProxy::start() { startWorker(false); }

bool EngineProcessProxy::startWorker(bool restarting) {
  std::lock_guard starting(startLock_);
  std::shared_ptr<WorkerProcess> process;
  std::shared_ptr<WorkerProcess> previous;  // an ended worker, let go after the lock
  std::uint64_t started = 0;                 // the launch of `process`
  {
    std::lock_guard lock(lock_);
    if (process_ && process_->running()) return true;
    if (restarting && intentionalStop_) return false;
    intentionalStop_ = false;
    previous = std::move(process_);
    startFailure_.reset();
    process_ = launch();
    process = process_;
    started = launches_;
  }
  const auto current = [&] {
    std::lock_guard lock(lock_);
    return process_ == process && process->running();
  };
  const auto deadline = Clock::now() + kHandshakeDeadline;
  while (current() && Clock::now() < deadline) {
    const auto tried = Clock::now();
    if (request(command("state"), kHandshakeTry)) return true;
    // A write that failed at once is no reason to ask faster.
    std::this_thread::sleep_until(tried + kHandshakeTry);
  }
  std::optional<std::string> reason;
  {
    std::lock_guard lock(lock_);
    if (launches_ == started) reason = startFailure_;
  }
  throw handshakeFailure(reason);
}

std::shared_ptr<WorkerProcess> EngineProcessProxy::launch() {
  const std::uint64_t launch = ++launches_;
  const std::weak_ptr<EngineProcessProxy> weak = weak_from_this();
  auto lines = std::make_shared<EngineLineBuffer>();  // this worker's unfinished line
  WorkerProcess::Handlers handlers{
      .output =
          [weak, lines, launch](std::string_view bytes) {
            const auto self = weak.lock();
            if (!self) return;
            for (const auto& line : lines->append(bytes)) {
              const auto message = EngineIPCMessage::decodeLine(line);
              if (!message) continue;
              if (message->event == "ready" && message->ok == false && message->text) {
                self->startFailed(launch, *message->text);
              }
              self->read(*message);
            }
          },
      .ended =
          [weak, launch](int) {
            if (const auto self = weak.lock()) self->workerTerminated(launch);
          },
  };
  return WorkerProcess::launch(executable_, {kWorkerSwitch}, std::move(handlers));
}

void EngineProcessProxy::startFailed(std::uint64_t launch, std::string reason) {
  std::lock_guard lock(lock_);
  if (launch == launches_) startFailure_ = std::move(reason);
}

void EngineProcessProxy::read(const EngineIPCMessage& message) {
  if (!message.id) {
    platform::MainQueue::async([weak = weak_from_this(), message] {
      if (const auto self = weak.lock()) self->deliver(message);
    });
    return;
  }
  std::shared_ptr<Pending> pending;
  {
    std::lock_guard lock(lock_);
    const auto found = pending_.find(*message.id);
    if (found == pending_.end()) return;  // its request timed out
    pending = std::move(found->second);
    pending_.erase(found);
  }
  pending->response = message;
  pending->answered.release();
}

void EngineProcessProxy::deliver(const EngineIPCMessage& message) {
  if (!message.event) return;
  const std::string& event = *message.event;
  Callbacks callbacks;
  {
    std::lock_guard lock(callbacksLock_);
    callbacks = callbacks_;
  }
  if (event == "desktopStarted" || event == "desktopEnded") {
    if (message.desktopGeneration && callbacks.onDesktopEvent) {
      callbacks.onDesktopEvent(*message.desktopGeneration, event == "desktopStarted");
    }
  } else if (event == "status") {
    if (callbacks.onStatus) callbacks.onStatus(message.text.value_or(""));
  } else if (event == "started") {
    if (callbacks.onSessionStarted) callbacks.onSessionStarted();
  } else if (event == "ended") {
    if (callbacks.onSessionEnded) callbacks.onSessionEnded();
  }
}

void EngineProcessProxy::report(std::function<void(const Callbacks&)> call) {
  platform::MainQueue::async([weak = weak_from_this(), call = std::move(call)] {
    const auto self = weak.lock();
    if (!self) return;
    Callbacks callbacks;
    {
      std::lock_guard lock(self->callbacksLock_);
      callbacks = self->callbacks_;
    }
    call(callbacks);
  });
}

void EngineProcessProxy::workerTerminated(std::uint64_t launch) {
  std::shared_ptr<WorkerProcess> ended;
  std::vector<std::shared_ptr<Pending>> unanswered;
  bool intentional = false;
  MacGamepadProfileSelection profile{};
  std::optional<EngineIPCCommand> replay;
  {
    std::lock_guard lock(lock_);
    intentional = intentionalStop_;
    if (launch == launches_) ended = std::move(process_);
    for (auto entry = pending_.begin(); entry != pending_.end();) {
      if (entry->second->launch != launch) {
        ++entry;
        continue;
      }
      unanswered.push_back(std::move(entry->second));
      entry = pending_.erase(entry);
    }
    profile = cachedGamepadProfile_;
    replay = replayCommand_;
  }
  for (const auto& pending : unanswered) pending->answered.release();
  // A worker that stop() took, or one already replaced, is not restarted.
  if (intentional || !ended) return;
  report([](const Callbacks& callbacks) {
    if (callbacks.onWorkerTerminated) callbacks.onWorkerTerminated();
    if (callbacks.onStatus) callbacks.onStatus(kRestartingStatus);
  });
  restarts_.after(kRestartDelay, [weak = weak_from_this(), profile, replay] {
    if (const auto self = weak.lock()) self->restart(profile, replay);
  });
}

void EngineProcessProxy::restart(MacGamepadProfileSelection profile, const std::optional<EngineIPCCommand>& replay) {
  try {
    if (!startWorker(true)) return;
  } catch (...) {
    bool stopped = false;
    {
      std::lock_guard lock(lock_);
      stopped = intentionalStop_;
    }
    if (!stopped) {
      report([text = errorDescription(std::current_exception())](const Callbacks& callbacks) {
        if (callbacks.onStatus) callbacks.onStatus(text);
      });
    }
    return;
  }
  auto selection = command("setGamepadProfile");
  selection.gamepadProfile = profile;
  request(selection, kRequestTimeout);
  if (replay) {
    auto again = command(replay->action);
    again.token = replay->token;
    again.profile = replay->profile;
    request(again, kRequestTimeout);
  }
}

void EngineProcessProxy::stop() {
  {
    std::lock_guard lock(lock_);
    intentionalStop_ = true;
  }
  request(command("shutdown"), kShutdownTimeout);
  std::shared_ptr<WorkerProcess> process;
  {
    std::lock_guard lock(lock_);
    process = std::move(process_);
  }
  if (process && process->running()) process->terminate();
}

void EngineProcessProxy::sendSessionCommand(std::string action, std::uint64_t token, const StreamProfile& profile) {
  auto session = command(std::move(action));
  session.token = token;
  session.profile = profile;
  {
    std::lock_guard lock(lock_);
    replayCommand_ = session;
  }
  request(session, kRequestTimeout);
}

void EngineProcessProxy::configure(std::uint64_t token, const StreamProfile& profile) {
  sendSessionCommand("configure", token, profile);
}

void EngineProcessProxy::armForReceiver(std::uint64_t token, const StreamProfile& profile) {
  sendSessionCommand("arm", token, profile);
}

void EngineProcessProxy::disarmReceiverIfIdle() {
  request(command("disarm"), kRequestTimeout);
  std::lock_guard lock(lock_);
  replayCommand_.reset();
}

void EngineProcessProxy::endConfiguredSession() {
  request(command("endConfigured"), kRequestTimeout);
  std::lock_guard lock(lock_);
  replayCommand_.reset();
}

std::optional<bool> EngineProcessProxy::configureDesktop(const DesktopEngineAuthorization& authorization,
                                                         const StreamProfile& profile) {
  auto configuration = command("desktopConfigure");
  configuration.desktop = authorization;
  configuration.profile = profile;
  {
    std::lock_guard lock(lock_);
    replayCommand_.reset();
  }
  const auto reply = request(configuration, kRequestTimeout);
  return reply ? reply->ok : std::nullopt;
}

std::optional<bool> EngineProcessProxy::stopDesktop(const std::string& session, const std::string& generation) {
  auto stopping = command("desktopStop");
  stopping.desktopSession = session;
  stopping.desktopGeneration = generation;
  const auto reply = request(stopping, kRequestTimeout);
  return reply ? reply->ok : std::nullopt;
}

std::optional<std::pair<std::string, std::string>> EngineProcessProxy::desktopOwnership() {
  const auto reply = request(command("desktopOwnership"), kRequestTimeout);
  if (!reply || reply->ok != true) return std::nullopt;
  return std::pair{reply->desktopSession.value_or(""), reply->desktopGeneration.value_or("")};
}

bool EngineProcessProxy::answersState(std::chrono::nanoseconds timeout) {
  return request(command("state"), timeout).has_value();
}

bool EngineProcessProxy::terminateWorker() {
  std::shared_ptr<WorkerProcess> process;
  {
    std::lock_guard lock(lock_);
    process = process_;
  }
  return process && process->terminate();
}

std::string EngineProcessProxy::discoveryState() {
  const auto reply = request(command("state"), kRequestTimeout);
  return reply && reply->text ? *reply->text : "offline";
}

bool EngineProcessProxy::hasActiveClient() {
  const auto reply = request(command("hasActive"), kRequestTimeout);
  return reply && reply->value.value_or(false);
}

bool EngineProcessProxy::hasConfiguredSession() {
  const auto reply = request(command("hasConfigured"), kRequestTimeout);
  return reply && reply->value.value_or(false);
}

bool EngineProcessProxy::testGamepads() {
  const auto reply = request(command("testGamepads"), kRequestTimeout);
  return reply && reply->value.value_or(false);
}

bool EngineProcessProxy::setGamepadProfile(MacGamepadProfileSelection selection) {
  auto choice = command("setGamepadProfile");
  choice.gamepadProfile = selection;
  {
    std::lock_guard lock(lock_);
    cachedGamepadProfile_ = selection;
  }
  const auto reply = request(choice, kRequestTimeout);
  return reply && reply->value.value_or(false);
}

MacGamepadBackendStatus EngineProcessProxy::gamepadStatus() {
  const auto reply = request(command("gamepadStatus"), kRequestTimeout);
  std::lock_guard lock(lock_);
  if (reply) cachedGamepadStatus_ = MacGamepadBackendStatus::fromIPC(reply->gamepadState, reply->text);
  return cachedGamepadStatus_;
}

EngineTelemetry EngineProcessProxy::telemetrySnapshot() {
  const auto reply = request(command("telemetry"), kTelemetryTimeout);
  std::lock_guard lock(lock_);
  if (reply && reply->telemetry) cachedTelemetry_ = *reply->telemetry;
  return cachedTelemetry_;
}

void EngineProcessProxy::updateAudio(float volume, bool muted) {
  auto audio = command("audio");
  audio.volume = volume;
  audio.muted = muted;
  request(audio, kRequestTimeout);
}

void EngineProcessProxy::resetGamepads() { request(command("resetGamepads"), kRequestTimeout); }

void EngineProcessProxy::runRecoveryProbe(std::uint32_t dropEvery, double delaySeconds, double durationSeconds,
                                          std::function<void(RecoveryProbeReport report)> completion) {
  auto probe = command("recovery");
  probe.dropEvery = dropEvery;
  probe.delaySeconds = delaySeconds;
  probe.durationSeconds = durationSeconds;
  probes_.spawn([weak = weak_from_this(), probe = std::move(probe), completion = std::move(completion)] {
    const auto self = weak.lock();
    if (!self) return;
    const auto reply = self->request(probe, kRecoveryTimeout);
    completion(reply && reply->recovery ? *reply->recovery : unansweredProbe());
  });
}

}  // namespace zyl::host
