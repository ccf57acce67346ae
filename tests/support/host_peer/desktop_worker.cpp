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
    const platform::PcmFormat format{platform::PcmSampleFormat::float32, true, 2, 48'000};
    for (std::uint64_t tick = 0;; ++tick) {
      const auto time = platform::MediaTime::microseconds(static_cast<std::int64_t>(tick) * 20'000);
      const auto block = platform::OwnedPcmBlock::fromFloats(
          format, platform::sineWave(440, 48'000, 2, 960, 0.5f, static_cast<std::size_t>(tick) * 960), time);
      screen->emitAudio(platform::CaptureOutputType::audio, block.view());
      if (tick % 2 == 0) screen->emitFrame(tick);
      std::this_thread::sleep_for(20ms);
    }
  }).detach();

  host::EngineWorker::create(std::make_unique<host::EngineServer>(std::move(environment)))->run();
  return 0;
}
