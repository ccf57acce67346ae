// The engine worker over a recording engine server, for the tests that talk
// to a real worker process. ZYL_TEST_ENGINE_START_FAILURE makes the
// server's start fail with that text; ZYL_TEST_ENGINE_REPORTS=1 makes each
// "configure" report events through the server's callbacks.
#include <cstdlib>
#include <memory>
#include <string_view>

#include "stream-host/engine/engine_worker.hpp"
#include "stream-host/engine/tests/helpers/recording_engine_server.hpp"

int main() {
  zyl::host::engine_test::RecordingEngineServer::Script script;
  if (const char* failure = std::getenv("ZYL_TEST_ENGINE_START_FAILURE")) script.startFailure = failure;
  if (const char* reports = std::getenv("ZYL_TEST_ENGINE_REPORTS")) script.reportsOnConfigure = std::string_view(reports) == "1";
  auto worker = zyl::host::EngineWorker::create(
      std::make_unique<zyl::host::engine_test::RecordingEngineServer>(std::move(script)));
  worker->run();
  return 0;
}
