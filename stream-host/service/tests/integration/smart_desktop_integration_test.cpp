// One local smart desktop session over the real libzyl_webrtc with the
// receipts the build wrote, loaded by an executable linked the way the
// application is, in a network namespace where only loopback is up: a
// paired player's smart request is approved, the host service opens its
// session and captures a synthetic screen, and the player, a local session
// of its own whose frames the broker carries, decodes what arrives.
#include <atomic>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/capture/synthetic_screen_source.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/library/tests/library_bundle.hpp"
#include "smart-client/local/smart_local_session.hpp"
#include "smart-client/session/tests/session_harness.hpp"
#include "stream-host/secure-control/tests/client_test_support.hpp"
#include "stream-host/secure-control/tests/paired_player.hpp"
#include "stream-host/capture/screen_capture.hpp"
#include "stream-host/service/smart_desktop_profile.hpp"
#include "stream-host/service/tests/host_service_fixture.hpp"

namespace zyl::host {
namespace host_service_test {
namespace {

namespace wire = smart::DesktopWire;
using platform::Json;

// Checks the condition once more after the deadline, so one that came true during the last sleep
// still counts. The condition runs many times and must bear being repeated. The steady clock keeps
// changes of the system time from moving the limit.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  return done();
}

class SmartDesktopIntegration : public HostServiceFixture {};

TEST_F(SmartDesktopIntegration, ALocalSmartSessionReachesThePlayerOverTheRealLibrary) {
  // Both libraries are installed, each with the manifest from its receipts, before the session
  // type is asked whether it is available.
  smart::test::LibraryBundle bundle;
  bundle.install(smart::test::Library::webrtc, REAL_WEBRTC,
                 std::filesystem::path(REAL_RECEIPTS) / "sdk-manifest.json");
  bundle.install(smart::test::Library::signaling, REAL_SIGNALING,
                 std::filesystem::path(REAL_RECEIPTS) / "signaling-manifest.json");
  ASSERT_TRUE(smart::ZYLSmartSession::available());
  (void)test::loadedHostIdentity();

  auto screen = std::make_shared<platform::SyntheticScreenSource>();
  platform::ShareableContent content;
  // The synthetic display carries the ID that the lease helpers use, so the source the player asks
  // for can be found on this screen.
  content.displays = {{lease_test::kDisplay, 2560, 1440, {0, 0, 2560, 1440}}};
  content.mainDisplayID = lease_test::kDisplay;
  screen->setContent(content);

  auto settings = options();
  // Replaces the fixture's identity with the loaded one, the same whose key hash goes into the
  // store and the player's configuration below.
  settings.identity = []() -> const ZYLDeviceIdentity& { return ZYLDeviceIdentity::loaded(); };
  // Must be the root that the test's own store uses by default, or the service would not find the
  // pairing written there.
  settings.localStoreRoot = ZYLLocalStore::defaultRoot();
  settings.desktop.selectedEngine = [] { return ZYLStreamEngine::smart; };
  auto capture = std::make_shared<ScreenCaptureSystem>();
  // Only the screen is replaced; the test keeps its own pointer to it to emit frames and count
  // streams.
  capture->screen = screen;
  settings.system.smartCapture = capture;
  service = HostService::create(std::move(settings));
  StreamProfile passive = displayProfile();
  passive.videoCodec = StreamVideoCodec::h264;
  passive.audioLayout = StreamAudioLayout::stereo;
  service->armForReceiver("ABCD", passive, ReceiverConnectionMode::physicalTV);
  service->start();
  const test::HostIdentity playerIdentity;
  // Opened with the service's host ID and key hash, so the record accepted here is the one the
  // service looks up for this player.
  ZYLLocalStore store(service->hostID(), ZYLDeviceIdentity::loaded().publicKeyHash(), "host");
  const ZYLLocalRecord record = test::acceptPlayer(store, playerIdentity.fingerprint());
  // Carries the key and record of that pairing. The same peer stands behind the session request
  // and every frame of the later exchange.
  const DesktopHostPeer peer{"player-1", record.key, "127.0.0.1", 0, "127.0.0.1", std::nullopt, record, ""};

  // The library takes only pictures of the granted size: ask for what the capture sends.
  const Json media{{"width", 640}, {"height", 360}, {"fps", 30}, {"bitrateMbps", 8}, {"fpsMode", "normal"},
                   {"codec", "h264"}};
  // Repeats the size, rate, bitrate and codec of media under other key names, so a change to one
  // has to be made in both.
  const Json smartMedia{{"width", 640},         {"height", 360},          {"fps", 30},        {"fps_mode", "normal"},
                        {"bitrate_mbps", 8},    {"codec", "h264"},        {"codec_profile", "high"},
                        {"bit_depth", 8},       {"chroma", "420"},        {"audio_codec", "opus"},
                        {"audio_channels", 2},  {"audio_sample_rate", 48000}};
  Json request = wire::envelope("requestSession", "player-1");
  request.update({{"receiverName", "Laptop"},
                  {"clientRequestId", wire::nonce()},
                  {"sourceId", "default"},
                  {"sourceGeneration", lease_test::record().geometry.generation()},
                  {"scopes", {{"video", true}, {"audio", true}, {"input", false}}},
                  {"media", media},
                  {"localEngine", "smart"},
                  {"smartMedia", smartMedia}});
  // The answer comes back from the call itself, so the status can be checked without pumping the
  // queue.
  const Json reply = service->desktop()->handle(request, peer, false, 0);
  ASSERT_EQ(reply.value("status", ""), "approved") << reply.dump();
  // Triggers the lifecycle step by hand with an empty callback; after it the service must own the
  // session of this lease.
  HostServiceDesktopTestAccess::onLifecycle(*service, [] {});
  // The newest lease is the last in the list, here the one just approved.
  const DesktopHostLease lease = service->desktop()->snapshots(false).back();
  ASSERT_TRUE(service->ownsSmartSession(lease.authorization->generation));

  // The player's side: the host's configuration from its side, its formats included.
  const Json grant = service->desktop()->grant(lease);
  const Json formats = smart::ZYLSmartJSON::checked(Json{{"op", "formats"}, {"mask", 2}});
  // Built from the host's own inputs and then switched to the player's role, so both ends agree on
  // everything except which side they are.
  Json config = smartLocalConfiguration(
      lease, SmartLocalInputs{service->hostID(), ZYLDeviceIdentity::loaded().publicKeyHash(), grant, formats});
  config["role"] = "player";
  // Atomic because pictures may be delivered on another thread while the test's loop reads the
  // count.
  std::atomic<int> decoded = 0;
  smart::ZYLSmartOutputs outputs;
  outputs.video = [&](const platform::PixelBuffer&, std::uint64_t) { ++decoded; };
  smart::test::Recorder events;
  // The frame callback takes the place of a network: it wraps each frame in a localRtcExchange
  // document, hands it straight to the desktop broker and returns the host's frame from the
  // answer.
  auto player = smart::ZYLSmartLocalSession::create(
      config, grant, smart::ZYLSmartFence::make(), std::move(outputs), [] {},
      [desktop = service->desktop(), peer](const Json& frame) {
        Json document = wire::envelope("localRtcExchange", "player-1");
        document["exchange"] = frame;
        const Json answer = desktop->handle(document, peer, false, 0);
        // A refused exchange is thrown, so the player's session learns of it instead of reading a
        // frame that is not there.
        if (answer.value("status", "") != "ok") throw smart::ZYLSmartError("local_rtc_exchange", false, 0);
        return answer.at("exchange");
      },
      {}, events.eventHandler(), events.streamHandler());

  // Waits for both ends: the player has reported some event, and exactly one capture stream runs
  // on the host.
  ASSERT_TRUE(eventually([&] { return events.names().size() > 0 && screen->runningStreams() == 1; }, 30s))
      << ::testing::PrintToString(events.names());
  // No picture is emitted before this event, so none is spent while the connection is still being
  // set up.
  ASSERT_TRUE(events.waitForName("media_ready")) << ::testing::PrintToString(events.names());

  // Pictures and a quiet tone from the screen until the player decodes one.
  const platform::PcmFormat format{platform::PcmSampleFormat::float32, true, 2, 48'000};
  // Left and right samples alternate, so index / 2 is the position in time: indexes 0 and 1 are
  // both at time 0, and 2 and 3 one sample later.
  std::vector<float> tone(3 * smart::ZYLSmartSession::kAudioBlockSamples);
  for (std::size_t index = 0; index < tone.size(); ++index)
    tone[index] = 0.1F * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 *
                                                      static_cast<double>(index / 2) / 48'000.0));
  const auto block = platform::OwnedPcmBlock::fromFloats(format, tone, {});
  // Ends at the first decoded picture. Otherwise 600 rounds of 33 ms give up after about 20
  // seconds, and the check below fails.
  for (std::uint64_t frame = 0; frame < 600 && decoded == 0; ++frame) {
    screen->emitFrame(frame);
    screen->emitAudio(platform::CaptureOutputType::audio, block.view());
    std::this_thread::sleep_for(33ms);
  }
  EXPECT_GT(decoded, 0);
  // Polled because the host may notice that it is streaming later than the player decodes.
  EXPECT_TRUE(eventually([&] { return service->smartStreaming(); }, 10s));

  EXPECT_TRUE(HostServiceDesktopTestAccess::stop(*service, lease));
  // Checked without waiting: the capture has to be over when stop returns.
  EXPECT_EQ(screen->runningStreams(), 0u);
  // The player is closed while the counter and the recorder its callbacks refer to still exist,
  // and the service is released after it.
  player->close();
  player.reset();
  releaseService();
}

}  // namespace
}  // namespace host_service_test
}  // namespace zyl::host
