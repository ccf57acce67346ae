#pragma once
// The executable as the host's media engine worker: the worker over the
// engine server, reading commands on standard input until it ends.

namespace zyl::app {

// Never returns: the worker ends the process.
[[noreturn]] void runEngineWorker();

}  // namespace zyl::app
