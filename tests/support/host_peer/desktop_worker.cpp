// zyl-test-desktop-worker: the real engine worker on the synthetic screen
// and audio sources, for the host peer's native desktop sessions. Display 1
// of the peer's fake display service (2560 × 1440) shows the moving test
// pattern with a 440 Hz tone. Everything else is the worker's standard
// environment (its leases and pairings in the default folder).
#include <chrono>
#include <memory>
#include <thread>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/capture/synthetic_screen_source.hpp"
#include "stream-host/desktop/tests/helpers/lease_fixture.hpp"
#include "stream-host/engine/engine_server.hpp"
#include "stream-host/engine/engine_worker.hpp"
#include "tests/support/synthetic_feed.hpp"

int main() {
  using namespace std::chrono_literals;
  namespace platform = zyl::platform;
  namespace host = zyl::host;
  auto screen = std::make_shared<platform::SyntheticScreenSource>();
  platform::ShareableContent content;
  content.displays = {{host::lease_test::kDisplay, 2560, 1440, {0, 0, 2560, 1440}}};
  content.mainDisplayID = host::lease_test::kDisplay;
  screen->setContent(content);

  auto environment = host::EngineServerEnvironment::standard();
  environment.capture.screen = screen;
  environment.capture.audio = std::make_shared<platform::SyntheticAudioSystem>();
  environment.leases.displays = host::lease_test::displays();

  // Frames and 20 ms audio blocks to whatever capture runs; the worker ends
  // the process itself, so the pump is never joined.
  std::thread([screen] {
    zyl::test::feedSyntheticScreen(*screen, 0.5f, [](std::uint64_t tick) { return tick % 2 == 0; });
  }).detach();

  host::EngineWorker::create(std::make_unique<host::EngineServer>(std::move(environment)))->run();
  return 0;
}
