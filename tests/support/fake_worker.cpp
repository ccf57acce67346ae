// A scripted stand-in for the engine worker, for the tests of the proxy and
// of the host service. It appends "launch" and then every command line it
// reads to the file named by ZYL_FAKE_WORKER_LOG and answers each command
// with a fixed reply.
// Further knobs, from the environment:
//   ZYL_FAKE_WORKER_SILENT_FOR=<ms>     read nothing for that long first
//   ZYL_FAKE_WORKER_TELEMETRY=<file>    a JSON object whose members replace
//                                       those of each telemetry reply (read
//                                       at every request)
//   ZYL_FAKE_WORKER_DIE_ON=<action>     on its first launch, die (SIGKILL)
//                                       on that action without answering
//   ZYL_FAKE_WORKER_LATE=<action>:<ms>  answer that action after a delay
//   ZYL_FAKE_WORKER_HOLD=<action>:<file> answer that action only while the
//                                       file exists, else once it does
//   ZYL_FAKE_WORKER_EVENTS=1            send a set of events after the
//                                       first "state" reply
//   ZYL_FAKE_WORKER_GAMEPADS=ready      report a ready controller backend
//   ZYL_FAKE_WORKER_REFUSE=<a>,<b>      answer those actions with ok false
//   ZYL_FAKE_WORKER_OWNER=<generation>  the desktop generation "desktopOwnership"
//                                       names (none when empty; "configured":
//                                       that of the last "desktopConfigure")
//   ZYL_FAKE_WORKER_IDLE=1              "hasActive" answers false: no receiver
//                                       ever connects
// "hasConfigured" answers true until "endConfigured", and again after a
// configuration.
// Ends with status 0 when its input ends or after answering "shutdown",
// with 64 when started with other arguments than --engine-worker.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/json.hpp"
#include "stream-host/engine/engine_ipc_command.hpp"
#include "stream-host/engine/engine_ipc_message.hpp"
#include "stream-host/engine/engine_line_buffer.hpp"

namespace {

using zyl::host::EngineIPCCommand;
using zyl::host::EngineIPCMessage;

std::mutex outputLock;

void writeLine(const std::string& line) {
  std::lock_guard lock(outputLock);
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

void send(const EngineIPCMessage& message) { writeLine(*message.encodedLine()); }

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void log(const std::string& line) {
  const std::string path = environment("ZYL_FAKE_WORKER_LOG");
  if (path.empty()) return;
  std::ofstream(path, std::ios::app) << line << '\n';
}

int previousLaunches() {
  std::ifstream file(environment("ZYL_FAKE_WORKER_LOG"));
  int launches = 0;
  for (std::string line; std::getline(file, line);) launches += line == "launch";
  return launches;
}

// The test's telemetry members over the fixed reply; unreadable scripts
// change nothing.
void scriptTelemetry(zyl::host::EngineTelemetry& telemetry) {
  const std::string path = environment("ZYL_FAKE_WORKER_TELEMETRY");
  if (path.empty()) return;
  std::ifstream file(path);
  const std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  try {
    zyl::platform::Json merged = telemetry;
    merged.update(zyl::platform::parseJson(script));
    telemetry = merged.get<zyl::host::EngineTelemetry>();
  } catch (const std::exception&) {
  }
}

// Holds a configured session until told to end it, and again once configured.
bool configured = true;
std::string configuredGeneration;

EngineIPCMessage replyTo(const EngineIPCCommand& command) {
  EngineIPCMessage reply{.id = command.id, .ok = true};
  const std::string& action = command.action;
  if (action == "endConfigured") configured = false;
  if (action == "configure" || action == "desktopConfigure") configured = true;
  if (action == "desktopConfigure" && command.desktop) configuredGeneration = command.desktop->generation;
  if (action == "state") reply.text = "available";
  if (action == "telemetry") {
    reply.telemetry = zyl::host::EngineTelemetry{};
    reply.telemetry->state = "streaming";
    reply.telemetry->hostMemoryMB = 48.5;
    scriptTelemetry(*reply.telemetry);
  }
  if (action == "hasConfigured") reply.value = configured;
  if (action == "hasActive" || action == "testGamepads" ||
      action == "setGamepadProfile") {
    reply.value = true;
  }
  if (action == "hasActive" && environment("ZYL_FAKE_WORKER_IDLE") == "1") reply.value = false;
  if (action == "gamepadStatus") {
    if (environment("ZYL_FAKE_WORKER_GAMEPADS") == "ready") {
      reply.gamepadState = "ready";
    } else {
      reply.gamepadState = "unavailable";
      reply.text = "tidak ada uhid";
    }
  }
  if (action == "desktopOwnership") {
    reply.desktopSession = "session-1";
    const std::string owner = environment("ZYL_FAKE_WORKER_OWNER");
    if (owner == "configured") {
      if (!configuredGeneration.empty()) reply.desktopGeneration = configuredGeneration;
    } else if (!owner.empty()) {
      reply.desktopGeneration = owner;
    }
  }
  const std::string refused = "," + environment("ZYL_FAKE_WORKER_REFUSE") + ",";
  if (refused.find("," + action + ",") != std::string::npos) reply.ok = false;
  if (action == "recovery") {
    reply.recovery = zyl::host::RecoveryProbeReport{.recoveryRequested = true,
                                                    .recovered = true,
                                                    .recoveryMilliseconds = 42.5,
                                                    .message = "pulih"};
  }
  return reply;
}

void sendEvents() {
  send({.event = "status", .text = "Engine siap"});
  send({.event = "status"});
  send({.event = "started"});
  send({.event = "desktopStarted", .desktopGeneration = "generation-1"});
  send({.event = "desktopEnded"});  // no generation: ignored
  send({.event = "ready", .ok = true});
  send({.event = "somethingElse"});
  send({.event = "ended"});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]) != "--engine-worker") return 64;
  const bool firstLaunch = previousLaunches() == 0;
  log("launch");
  const std::string dieOn = environment("ZYL_FAKE_WORKER_DIE_ON");
  const std::string late = environment("ZYL_FAKE_WORKER_LATE");
  const std::string lateAction = late.substr(0, late.find(':'));
  const auto lateDelay =
      std::chrono::milliseconds(late.empty() ? 0 : std::stoi(late.substr(late.find(':') + 1)));
  const std::string hold = environment("ZYL_FAKE_WORKER_HOLD");
  const std::string holdAction = hold.substr(0, hold.find(':'));
  const std::filesystem::path release = hold.empty() ? "" : hold.substr(hold.find(':') + 1);
  bool eventsSent = environment("ZYL_FAKE_WORKER_EVENTS") != "1";
  if (const std::string silent = environment("ZYL_FAKE_WORKER_SILENT_FOR"); !silent.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(silent)));
  }

  std::vector<std::jthread> lateReplies;
  zyl::host::EngineLineBuffer buffer;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) std::_Exit(0);
    for (const auto& line : buffer.append(std::string_view(chunk, static_cast<std::size_t>(got)))) {
      log(line);
      const auto command = EngineIPCCommand::decodeLine(line);
      if (!command) continue;
      if (firstLaunch && command->action == dieOn) std::raise(SIGKILL);
      const auto reply = replyTo(*command);
      if (command->action == lateAction) {
        lateReplies.emplace_back([reply, lateDelay] {
          std::this_thread::sleep_for(lateDelay);
          send(reply);
        });
        continue;
      }
      if (command->action == holdAction && !std::filesystem::exists(release)) {
        // The test holds the answer; other commands are answered meanwhile.
        lateReplies.emplace_back([reply, release] {
          while (!std::filesystem::exists(release)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          send(reply);
        });
        continue;
      }
      send(reply);
      if (command->action == "shutdown") std::_Exit(0);
      if (command->action == "state" && !eventsSent) {
        sendEvents();
        eventsSent = true;
      }
    }
  }
}
