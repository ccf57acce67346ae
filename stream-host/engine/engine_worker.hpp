#pragma once
// The host's media engine process (the application's executable started
// with --engine-worker). It reads EngineIPCCommand lines on its input,
// carries each out on the engine server it owns and answers with an
// EngineIPCMessage line on its output, and turns the server's callbacks
// into events. It keeps no state of its own between commands.
//
// Shared-owned: callbacks and completions hold it weakly and send nothing
// once it is gone. One command thread runs readCommands() and, inside it,
// handle(), one command at a time and in order; the main thread runs the
// main queue. send() may be called from any thread: each line is written
// whole, in the order the writers take the output lock.
#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/serial_queue.hpp"
#include "stream-host/engine/engine_ipc_command.hpp"
#include "stream-host/engine/engine_ipc_message.hpp"
#include "stream-host/engine/worker_engine_server.hpp"

namespace zyl::host {

// Where a worker's commands come from and its lines go, and how its process
// ends. The descriptors stay the caller's.
struct EngineWorkerStreams {
  int input = STDIN_FILENO;
  int output = STDOUT_FILENO;
  std::function<void(int status)> exit = [](int status) { ::_exit(status); };
};

class EngineWorker : public std::enable_shared_from_this<EngineWorker> {
 public:
  using Streams = EngineWorkerStreams;

  static std::shared_ptr<EngineWorker> create(std::unique_ptr<WorkerEngineServer> engine, Streams streams = {});
  ~EngineWorker();
  EngineWorker(const EngineWorker&) = delete;
  EngineWorker& operator=(const EngineWorker&) = delete;

  // The process's main routine, from its main thread: starts the server,
  // announces "ready" (or fails with status 2), reads commands on a thread
  // of its own and runs the main queue. Never returns (unless a test's exit
  // does).
  void run();
  // Reads commands until input ends, then stops the server and exits with
  // status 0.
  void readCommands();
  // Carries out one command and sends its reply, at once or later.
  void handle(const EngineIPCCommand& command);
  void send(const EngineIPCMessage& message);

  // The telemetry's audio volume: volume × 100 rounded half away from zero;
  // a volume that is not a number reads as 0 and one beyond the range as
  // its end.
  static std::int64_t volumePercent(float volume);

 private:
  EngineWorker(std::unique_ptr<WorkerEngineServer> engine, Streams streams);
  void installCallbacks();
  void reply(const EngineIPCCommand& command, EngineIPCMessage message);

  const std::unique_ptr<WorkerEngineServer> engine_;
  const Streams streams_;
  std::mutex outputLock_;
  platform::SerialQueue exits_;  // the delayed exit after "shutdown"
  std::jthread commands_;
};

}  // namespace zyl::host
