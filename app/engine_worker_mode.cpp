#include "app/engine_worker_mode.hpp"

#include <cstdlib>
#include <memory>

#include "stream-host/engine/engine_server.hpp"
#include "stream-host/engine/engine_worker.hpp"

namespace zyl::app {

void runEngineWorker() {
  host::EngineWorker::create(std::make_unique<host::EngineServer>())->run();
  std::_Exit(0);  // run() ends the process itself
}

}  // namespace zyl::app
