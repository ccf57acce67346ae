// The real engine worker on the synthetic screen and audio sources, for the
// casting tests: display 1 (1920×1080) shows the moving test pattern at
// 30 fps with a 440 Hz tone. Everything else is the worker's standard
// environment (port 48300, the host's identity and trust store).
#include <chrono>
#include <memory>
#include <thread>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/capture/synthetic_screen_source.hpp"
#include "tests/support/synthetic_feed.hpp"
#include "stream-host/engine/engine_server.hpp"
#include "stream-host/engine/engine_worker.hpp"

int main() {
  using namespace std::chrono_literals;
  namespace platform = zyl::platform;
  auto screen = std::make_shared<platform::SyntheticScreenSource>();
  platform::ShareableContent content;
  content.displays = {{1, 1920, 1080, {0, 0, 1920, 1080}}};
  content.mainDisplayID = 1;
  screen->setContent(content);

  auto environment = zyl::host::EngineServerEnvironment::standard();
  environment.capture.screen = screen;
  environment.capture.audio = std::make_shared<platform::SyntheticAudioSystem>();

  // Frames and 20 ms audio blocks to whatever capture runs; the worker ends
  // the process itself, so the pump is never joined.
  std::thread([screen] {
    zyl::test::feedSyntheticScreen(*screen, 0.5f, [](std::uint64_t tick) { return tick % 5 != 4; });
  }).detach();

  zyl::host::EngineWorker::create(std::make_unique<zyl::host::EngineServer>(std::move(environment)))->run();
  return 0;
}
