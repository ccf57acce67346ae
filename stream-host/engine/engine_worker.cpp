#include "stream-host/engine/engine_worker.hpp"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <limits>
#include <string_view>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include "platform/main_queue.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/desktop/desktop_display_changes.hpp"
#include "stream-host/engine/engine_line_buffer.hpp"
#include "stream-host/engine/error_description.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;

constexpr auto kExitAfterShutdownReply = 50ms;

EngineIPCMessage okay(bool ok = true) { return {.ok = ok}; }

EngineIPCMessage failure(std::string text) { return {.ok = false, .text = std::move(text)}; }

EngineIPCMessage answer(bool value) { return {.ok = true, .value = value}; }

std::string_view gamepadStateWord(MacGamepadBackendStatus::Kind kind) {
  switch (kind) {
    case MacGamepadBackendStatus::Kind::ready: return "ready";
    case MacGamepadBackendStatus::Kind::unavailable: return "unavailable";
    case MacGamepadBackendStatus::Kind::error: return "error";
  }
  return "error";
}

}  // namespace

std::shared_ptr<EngineWorker> EngineWorker::create(std::unique_ptr<WorkerEngineServer> engine, Streams streams) {
  return std::shared_ptr<EngineWorker>(new EngineWorker(std::move(engine), std::move(streams)));
}

EngineWorker::EngineWorker(std::unique_ptr<WorkerEngineServer> engine, Streams streams)
    : engine_(std::move(engine)), streams_(std::move(streams)), exits_("id.zylstream.engine-worker.exit") {}

EngineWorker::~EngineWorker() {
  if (commands_.get_id() == std::this_thread::get_id()) commands_.detach();
}

std::int64_t EngineWorker::volumePercent(float volume) {
  const float rounded = std::round(volume * 100.0f);
  if (std::isnan(rounded)) return 0;
  constexpr float kLimit = 9.2233720368547758e18f;  // 2^63
  if (rounded >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (rounded < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

void EngineWorker::run() {
  // A parent that has gone must not end us in the middle of a write; input
  // ending is what ends us.
  std::signal(SIGPIPE, SIG_IGN);
  asio::io_context mainLoop;
  auto keepRunning = asio::make_work_guard(mainLoop);
  const platform::MainQueue::ScopedExecutor mainQueue(
      [&mainLoop](platform::MainQueue::Task task) { asio::post(mainLoop, std::move(task)); });

  // Register this process for display changes before any session can ask.
  (void)DesktopDisplayChanges::revision();
  installCallbacks();
  try {
    engine_->start();
  } catch (...) {
    send({.event = "ready", .ok = false, .text = errorDescription(std::current_exception())});
    streams_.exit(2);
    return;
  }
  send({.event = "ready", .ok = true});
  commands_ = std::jthread([this] { readCommands(); });
  mainLoop.run();
}

void EngineWorker::installCallbacks() {
  const std::weak_ptr<EngineWorker> weak = weak_from_this();
  const auto event = [weak](EngineIPCMessage message) {
    if (auto self = weak.lock()) self->send(message);
  };
  engine_->setCallbacks({
      .onStatus = [event](const std::string& text) { event({.event = "status", .text = text}); },
      .onSessionStarted = [event] { event({.event = "started"}); },
      .onSessionEnded = [event] { event({.event = "ended"}); },
      .onDesktopEvent =
          [event](const std::string& generation, bool started) {
            event({.event = started ? "desktopStarted" : "desktopEnded", .desktopGeneration = generation});
          },
  });
}

void EngineWorker::readCommands() {
  EngineLineBuffer buffer;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(streams_.input, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (const auto& line : buffer.append(std::string_view(chunk, static_cast<std::size_t>(got)))) {
      if (auto command = EngineIPCCommand::decodeLine(line)) handle(*command);
    }
  }
  engine_->stop();
  streams_.exit(0);
}

void EngineWorker::handle(const EngineIPCCommand& command) {
  const std::string& action = command.action;
  WorkerEngineServer& engine = *engine_;
  if (action == "desktopOwnership") {
    const auto owner = engine.desktopOwnership().value_or(WorkerEngineServer::DesktopOwnership{});
    return reply(command, {.ok = true, .desktopGeneration = owner.generation, .desktopSession = owner.session});
  }
  if (action == "desktopConfigure") {
    if (!command.desktop || !command.profile) return reply(command, okay(false));
    return reply(command, okay(engine.configureDesktop(*command.desktop, *command.profile)));
  }
  if (action == "desktopStop") {
    if (!command.desktopSession || !command.desktopGeneration) return reply(command, okay(false));
    return reply(command, okay(engine.stopDesktop(*command.desktopSession, *command.desktopGeneration)));
  }
  if (action == "state") return reply(command, {.ok = true, .text = engine.discoveryState()});
  if (action == "configure") {
    if (!command.token || !command.profile) return reply(command, failure("Profil engine tidak lengkap"));
    engine.configure(*command.token, *command.profile);
    return reply(command, okay());
  }
  if (action == "arm") {
    if (!command.token || !command.profile) return reply(command, failure("Profil arm tidak lengkap"));
    engine.armForReceiver(*command.token, *command.profile);
    return reply(command, okay());
  }
  if (action == "disarm") {
    engine.disarmReceiverIfIdle();
    return reply(command, okay());
  }
  if (action == "hasArmed") return reply(command, answer(engine.hasArmedReceiver()));
  if (action == "audio") {
    const float volume = command.volume.value_or(1.0f);
    const bool muted = command.muted.value_or(false);
    engine.updateAudio(volume, muted);
    const std::int64_t percent = volumePercent(volume);
    engine.telemetry().update([&](EngineTelemetry& telemetry) {
      telemetry.audioVolumePercent = percent;
      telemetry.audioMuted = muted;
    });
    return reply(command, okay());
  }
  if (action == "video") {
    if (!command.profile) return reply(command, failure("Profil video tidak ada"));
    engine.updateVideo(*command.profile, [weak = weak_from_this(), command](std::exception_ptr error) {
      const auto self = weak.lock();
      if (!self) return;
      self->reply(command, error ? failure(errorDescription(error)) : okay());
    });
    return;
  }
  if (action == "recovery") {
    engine.runRecoveryProbe(command.dropEvery.value_or(4), command.delaySeconds.value_or(1.0),
                            command.durationSeconds.value_or(3.0),
                            [weak = weak_from_this(), command](RecoveryProbeReport report) {
                              const auto self = weak.lock();
                              if (!self) return;
                              self->reply(command, {.ok = true, .recovery = std::move(report)});
                            });
    return;
  }
  if (action == "telemetry") return reply(command, {.ok = true, .telemetry = engine.telemetry().snapshot()});
  if (action == "hasActive") return reply(command, answer(engine.hasActiveClient()));
  if (action == "hasConfigured") return reply(command, answer(engine.hasConfiguredSession()));
  if (action == "stopActive") {
    engine.stopActiveSession();
    return reply(command, okay());
  }
  if (action == "endConfigured") {
    engine.endConfiguredSession();
    return reply(command, okay());
  }
  if (action == "gamepadStatus") {
    const MacGamepadBackendStatus status = engine.gamepads().backendStatus();
    return reply(command, {.ok = true,
                           .text = status.isReady() ? Tr("mac_gamepad_message_ready") : status.message,
                           .gamepadState = std::string(gamepadStateWord(status.kind))});
  }
  if (action == "testGamepads") return reply(command, answer(engine.gamepads().test()));
  if (action == "resetGamepads") {
    engine.resetGamepads();
    return reply(command, okay());
  }
  if (action == "setGamepadProfile") {
    if (!command.gamepadProfile) return reply(command, failure("Profil gamepad tidak lengkap"));
    return reply(command, answer(engine.gamepads().setProfileSelection(*command.gamepadProfile)));
  }
  if (action == "shutdown") {
    engine.stop();
    reply(command, okay());
    exits_.after(kExitAfterShutdownReply, [exit = streams_.exit] { exit(0); });
    return;
  }
  reply(command, failure("Perintah engine tidak dikenal"));
}

void EngineWorker::reply(const EngineIPCCommand& command, EngineIPCMessage message) {
  message.id = command.id;
  send(message);
}

void EngineWorker::send(const EngineIPCMessage& message) {
  const auto line = message.encodedLine();
  if (!line) return;
  std::lock_guard lock(outputLock_);
  std::string_view rest = *line;
  while (!rest.empty()) {
    const ssize_t written = ::write(streams_.output, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nobody reads any more
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace zyl::host
