/*
 * Gives each test a real engine server whose capture sources are synthetic and whose callbacks end
 * up in two lists. The constructor announces one display, startServer wires up the environment,
 * starts the server and then the pump, and the pump writes pictures and sound into the same source
 * object the server captures from. Tests wait with sawStatus and sawEvent, which run the main
 * queue's pending tasks between looks at the lists. Teardown goes the other way: pump first, then
 * server.
 */
#pragma once
// An engine server on loopback that runs real native sessions: mutual TLS,
// the synthetic screen and audio sources, the libav encoders and a pump
// thread that feeds the sources while the test runs. Status texts and
// session events are collected from the test's main queue.
#include <netinet/in.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/capture/synthetic_screen_source.hpp"
#include "platform/main_queue.hpp"
#include "stream-host/desktop/tests/helpers/input_fixture.hpp"
#include "stream-host/desktop/tests/helpers/lease_fixture.hpp"
#include "stream-host/engine/engine_server.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host::session_test {

using namespace std::chrono_literals;

inline constexpr std::uint64_t kSessionToken = 0x5A594C0000C0FFEE;
// The announced display and the profile's source both use this number; they have to agree for the
// stream to find its screen.
inline constexpr std::uint32_t kScreen = 1;

// Polls `condition` for up to `limit`, running the main queue's tasks.
inline bool eventually(platform::TestMainQueue& mainQueue, const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = 20s) {
  // The condition is tested before the deadline, so it is tried at least once even with a limit of
  // zero. Tasks run on the calling thread, just before each test.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    mainQueue.runPending();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
}

// A small receiver profile: 320×180 at 30 fps, H.264, stereo, 20 % parity.
inline StreamProfile smallProfile() {
  StreamProfile profile;
  profile.width = 320;
  profile.height = 180;
  profile.fps = 30;
  profile.bitrateMbps = 4;
  profile.videoFECPercentage = 20;
  profile.videoCodec = StreamVideoCodec::h264;
  profile.audioLayout = StreamAudioLayout::stereo;
  profile.audioVolume = 1.0f;
  // The 1920×1080 display shrinks by exactly six each way to 320×180, so the picture keeps its
  // shape.
  profile.source = {StreamSourceMode::display, kScreen, {}, {}, {}, "Display 1", 1920, 1080};
  return profile;
}

class NativeSessionFixture : public testing::Test {
 protected:
  NativeSessionFixture() {
    platform::ShareableContent content;
    content.displays = {{kScreen, 1920, 1080, {0, 0, 1920, 1080}}};
    content.mainDisplayID = kScreen;
    screen_->setContent(content);
  }
  ~NativeSessionFixture() override {
    // Joins the pump before the server goes, so nothing is emitted into a capture that is being
    // taken down. A test that never called startServer has no server to stop.
    pump_ = {};
    if (server_) server_->stop();
    server_.reset();
  }

  // Starts the server; `player` is the fingerprint pinned for 127.0.0.1.
  // `adjust` changes the environment last.
  void startServer(const std::string& player, std::uint32_t firstFrameID = 0,
                   const std::function<void(EngineServerEnvironment&)>& adjust = {}) {
    EngineServerEnvironment environment;
    environment.address = "127.0.0.1";
    // Port 0 lets the system choose; port() tells the test which one it became.
    environment.port = 0;
    environment.tlsParameters = [this] { return host_.parameters(); };
    // Captures `player` by value because the server keeps this function after startServer has
    // returned.
    environment.pinnedFingerprint = [player](const std::string& address) -> std::optional<std::string> {
      if (address != "127.0.0.1") return std::nullopt;
      return player;
    };
    // Each call opens a new store on the same folder, identity and key, so a pairing made there by
    // a test is the one the server reads.
    environment.hostStore = [this] { return std::make_unique<ZYLLocalStore>("host-1", kHostKey, "host", folder_); };
    environment.leases = leases();
    environment.injector = input_.injector();
    environment.capture.screen = screen_;
    environment.capture.audio = audio_;
    environment.firstFrameID = firstFrameID;
    if (adjust) adjust(environment);
    server_ = std::make_unique<EngineServer>(std::move(environment));
    // Set before start() so that the first status can't be missed.
    server_->setCallbacks({[this](const std::string& text) { statuses_.push_back(text); },
                           [this] { events_.push_back("started"); }, [this] { events_.push_back("ended"); },
                           [this](const std::string& generation, bool started) {
                             events_.push_back("desktop " + generation + (started ? " started" : " ended"));
                           }});
    server_->start();
    pump_ = std::jthread([this](std::stop_token stop) { pump(stop); });
  }

  // Needs startServer first, as does telemetryState: server_ is null until then.
  std::uint16_t port() { return *server_->port(); }
  DesktopLeaseEnvironment leases() const { return lease_test::environment(folder_, displays_, kHostKey); }

  std::vector<std::string> statuses() {
    mainQueue_.runPending();
    return statuses_;
  }
  // Searches everything collected so far, so a text that appeared earlier satisfies a second wait
  // at once.
  bool sawStatus(const std::string& text, std::chrono::milliseconds limit = 20s) {
    return eventually(mainQueue_, [&] {
      for (const auto& status : statuses_) {
        if (status == text) return true;
      }
      return false;
    }, limit);
  }
  // The text must match in full, such as "desktop g1 started" for generation "g1", and past events
  // count here too.
  bool sawEvent(const std::string& event, std::chrono::milliseconds limit = 20s) {
    return eventually(mainQueue_, [&] {
      for (const auto& seen : events_) {
        if (seen == event) return true;
      }
      return false;
    }, limit);
  }
  std::string telemetryState() { return server_->telemetry().snapshot().state; }

  static inline const std::string kHostKey = std::string(64, 'a');
  platform::TestMainQueue mainQueue_;
  zyl::test::TempFolder temporary_;
  // Declared after temporary_, whose path it is built from.
  std::filesystem::path folder_ = temporary_.path() / "Desktop";
  input_test::Parts input_;
  std::shared_ptr<platform::FakeDisplayService> displays_ = lease_test::displays();
  zyl::test::HostIdentity host_;
  std::shared_ptr<platform::SyntheticScreenSource> screen_ = std::make_shared<platform::SyntheticScreenSource>();
  std::shared_ptr<platform::SyntheticAudioSystem> audio_ = std::make_shared<platform::SyntheticAudioSystem>();
  std::vector<std::string> statuses_;
  std::vector<std::string> events_;
  // Declared after the lists and sources that its callbacks and environment use, so it is
  // destroyed before them.
  std::unique_ptr<EngineServer> server_;

 private:
  // 30 frames and 50 blocks of 20 ms stereo audio per second to every
  // running capture stream.
  void pump(std::stop_token stop) {
    const platform::PcmFormat format{platform::PcmSampleFormat::float32, true, 2, 48'000};
    std::uint64_t tick = 0;
    while (!stop.stop_requested()) {
      // Media time follows the tick count and not the clock: tick 50 is stamped 1,000,000 µs,
      // exactly one second, however late the thread woke up.
      const auto time = platform::MediaTime::microseconds(static_cast<std::int64_t>(tick) * 20'000);
      // 960 samples are 20 ms at 48 kHz. The sine starts at sample tick × 960, so tick 3 goes on
      // from sample 2880 and the tone has no jump between blocks.
      const auto block = platform::OwnedPcmBlock::fromFloats(
          format, platform::sineWave(440, 48'000, 2, 960, 0.5f, static_cast<std::size_t>(tick) * 960), time);
      screen_->emitAudio(platform::CaptureOutputType::audio, block.view());
      // Ticks 0 to 3 of every five emit a picture and tick 4 only sound.
      if (tick % 5 != 4) screen_->emitFrame(tick);
      ++tick;
      std::this_thread::sleep_for(20ms);
    }
  }

  // Last member, so it stops before anything it feeds is destroyed.
  std::jthread pump_;
};

}  // namespace zyl::host::session_test
