// A phone host session streaming to the system's own receiver in another
// process (zyl-test-receiver-peer) on loopback: start, the encoders fed
// with a moving picture and a 1 kHz tone for three seconds, the peer's
// decoded frames, round trip and sound, and its user's exit ending the
// session with success; in the clear and sealed.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <cmath>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_system.hpp"
#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/clock.hpp"
#include "platform/capture/x11_screen_source.hpp"
#include "platform/pixel_buffer.hpp"
#include "stream-core/device-host/tests/host_session_fixture.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/host_peer/host_peer_events.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/xvfb_server.hpp"

namespace zyl::core::host_session_test {
namespace {

using namespace std::chrono_literals;

ZYLDeviceCodecProfile streamProfile() {
  auto profile = ZYLDeviceCodecProfile::standard();
  profile.width = 640;
  profile.height = 360;
  profile.fps = 30;
  profile.bitrate = 3'000'000;
  return profile;
}

// A grey picture with a white square that moves with `index`.
platform::PixelBuffer picture(int index) {
  auto buffer = platform::PixelBuffer::create(platform::kPixelFormatBGRA, 320, 180);
  auto* pixels = buffer.plane(0);
  const std::size_t stride = buffer.stride(0);
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool square = x >= (index * 4) % 300 && x < (index * 4) % 300 + 20 && y >= 80 && y < 100;
      auto* pixel = pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
      pixel[0] = pixel[1] = pixel[2] = square ? 255 : 90;
      pixel[3] = 255;
    }
  }
  return buffer;
}

// 20 ms of a 1 kHz tone, stereo at 48 kHz, from sample `first`.
std::vector<float> tone(std::size_t first) {
  std::vector<float> samples;
  for (std::size_t frame = 0; frame < 960; ++frame) {
    const float value = 0.2f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * static_cast<double>(first + frame) / 48'000.0));
    samples.push_back(value);
    samples.push_back(value);
  }
  return samples;
}

class DeviceHostEndToEnd : public ::testing::Test {
 protected:
  // The peer's next event `name` whose `until` holds; empty after 30 s.
  platform::Json awaitEvent(const std::string& name, const std::function<bool(const platform::Json&)>& until = {}) {
    for (;;) {
      const auto event = test::awaitHostEvent(*peer, nullptr, name, &events);
      if (event.empty() || !until || until(event)) return event;
    }
  }
  bool heard(const std::string& name) const {
    for (const auto& event : events)
      if (event.value("event", "") == name) return true;
    return false;
  }

  // The peer up and paired with this device, and a session started toward
  // it: the agreed profile.
  ZYLIOSNativeProfile startStream(bool sealed) {
    events.clear();
    peer.emplace(ZYL_TEST_RECEIVER_PEER, std::vector<std::string>{"--codecs", "proven"},
                 std::map<std::string, std::string>{}, true);
    const auto ready = awaitEvent("ready");
    if (ready.empty()) throw std::runtime_error("the receiver peer never came up");
    test::trustDevice(*peers.clientStore, ready.at("fingerprint"), ready.at("deviceId"));
    peer->write("trust " + identity->fingerprint() + " phone-1\n");
    if (awaitEvent("trusted").empty()) throw std::runtime_error("the peer did not trust this device");
    // This device's encoder proven for the profile the peer's settings ask for.
    ZYLDeviceCodecCapabilities::publish(ZYLDeviceCodecCapabilities::Snapshot{
        "phone|1", {{2, "Encode", "Supported", "proven", streamProfile(), {}, std::nullopt}}});
    session = ZYLAppleHostSession::create(identity, peers.clientStore);
    ended = {};
    session->setTerminationHandler([this](const ZYLAppleHostSession::Termination& result) { ended.set_value(result); });
    ZYLDiscoveredReceiver receiver;
    receiver.id = ready.at("deviceId");
    receiver.address = "127.0.0.1";
    receiver.controlPort = ready.at("controlPort");
    const auto agreed = session->start(receiver, ready.at("accessCode"), "phone-1", "Telepon Dina", streamProfile(),
                                       ZYLVideoEncoderCodec::h264, 2, sealed, std::nullopt);
    if (awaitEvent("streaming").empty()) throw std::runtime_error("the peer's stream never ran");
    return agreed;
  }

  // Ten pictures decoded at the agreed size, then the peer's user exits and
  // the session ends with success.
  void expectPicturesThenExit() {
    const auto frames = awaitEvent("frames", [](const platform::Json& event) { return event.at("count") >= 10; });
    ASSERT_FALSE(frames.empty()) << "fewer than ten frames decoded";
    EXPECT_EQ(frames.at("width"), 640);
    EXPECT_EQ(frames.at("height"), 360);
    peer->write("exit\n");
    auto result = ended.get_future();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready) << "the receiver's exit did not end the session";
    EXPECT_EQ(result.get(), std::nullopt) << "the user's exit is a success";
  }

  void TearDown() override {
    session.reset();
    if (peer) {
      peer->write("quit\n");
      EXPECT_FALSE(awaitEvent("quit").empty());
      EXPECT_EQ(peer->wait(10s), 0);
    }
    peer.reset();
    ZYLDeviceCodecCapabilities::publish(std::nullopt);
  }

  test::TlsPeers peers;
  const std::shared_ptr<const ZYLDeviceIdentity> identity =
      std::make_shared<const ZYLDeviceIdentity>("test.phone", platform::Keychain(peers.identities.path() / "phone"));
  std::optional<test::ChildProcess> peer;
  std::vector<platform::Json> events;
  std::shared_ptr<ZYLAppleHostSession> session;
  std::promise<ZYLAppleHostSession::Termination> ended;
};

TEST_F(DeviceHostEndToEnd, ThePeerShowsThePictureHearsTheToneAndItsExitEndsTheSession) {
  for (const bool sealed : {false, true}) {
    SCOPED_TRACE(sealed ? "sealed media" : "clear media");
    const auto agreed = startStream(sealed);
    EXPECT_EQ(agreed.profile.width, 640);
    EXPECT_EQ(agreed.profile.height, 360);
    auto encoders = session->makeEncoders(agreed, true);
    ASSERT_TRUE(encoders.video && encoders.audio);
    // Three seconds in real time, as a capture delivers them.
    const auto began = std::chrono::steady_clock::now();
    std::size_t audioSamples = 0;
    std::map<std::int64_t, std::int64_t> encodedAt;  // presentation µs → monotonic ns
    for (int frame = 0; frame < 90; ++frame) {
      std::this_thread::sleep_until(began + frame * 33'333us);
      const auto at = platform::MediaTime::microseconds(frame * 33'333);
      encodedAt[frame * 33'333] = platform::monotonicNow().count();
      EXPECT_EQ(encoders.video->encode({picture(frame), at, platform::MediaTime{1, 30}}, kImageOrientationUp,
                                       std::nullopt, false),
                0);
      while (audioSamples * 1'000'000 / 48'000 < static_cast<std::size_t>(frame + 1) * 33'333) {
        const auto block = platform::OwnedPcmBlock::fromFloats(
            {platform::PcmSampleFormat::float32, true, 2, 48'000}, tone(audioSamples),
            platform::MediaTime::microseconds(static_cast<std::int64_t>(audioSamples * 1'000'000 / 48'000)));
        encoders.audio->encode(block.view());
        audioSamples += 960;
      }
    }
    EXPECT_FALSE(awaitEvent("frames", [](const platform::Json& event) { return event.at("count") >= 10; }).empty());
    // The figure: from encode to the peer's decoded picture, over every frame it reported.
    std::vector<double> latencies;
    for (const auto& event : events) {
      if (event.value("event", "") != "frames") continue;
      const auto encoded = encodedAt.find(event.at("timestampMicros").get<std::int64_t>());
      if (encoded != encodedAt.end())
        latencies.push_back(static_cast<double>(event.at("decodedAt").get<std::int64_t>() - encoded->second) / 1e6);
    }
    ASSERT_FALSE(latencies.empty());
    std::sort(latencies.begin(), latencies.end());
    RecordProperty(sealed ? "medianEncodeToDecodeMsSealed" : "medianEncodeToDecodeMsClear",
                   std::to_string(latencies[latencies.size() / 2]));
    std::cout << "median encode-to-decode " << latencies[latencies.size() / 2] << " ms over " << latencies.size()
              << " frames\n";
    EXPECT_TRUE(heard("roundTrip") || !awaitEvent("roundTrip").empty()) << "no round trip from pings";
    EXPECT_TRUE(heard("sound") || !awaitEvent("sound").empty()) << "no sound";
    expectPicturesThenExit();
    encoders.video->invalidate();
    TearDown();
  }
}

// The owner's other source: an X screen of the test's own through the X11
// capture source, 640 × 360 at 30 fps into the video encoder.
TEST_F(DeviceHostEndToEnd, AnXScreenThroughTheX11SourceReachesThePeer) {
  const auto screen = test::XvfbServer::start("640x360x24");
  ASSERT_TRUE(screen) << "no Xvfb";
  const test::ScopedEnvironment display("DISPLAY", screen->display());
  const auto source = platform::makeX11ScreenSource(std::make_shared<platform::SyntheticAudioSystem>());
  const auto agreed = startStream(true);
  auto encoders = session->makeEncoders(agreed, false);
  platform::CaptureConfiguration configuration;
  configuration.width = 640;
  configuration.height = 360;
  configuration.minimumFrameInterval = platform::MediaTime{1, 30};
  const auto content = source->shareableContent(true);
  ASSERT_FALSE(content.displays.empty());
  auto stream = source->makeStream({platform::CaptureFilter::Kind::display, content.displays[0].displayID, 0, ""},
                                   configuration);
  ZYLVideoEncoder* video = encoders.video.get();
  stream->setScreenHandler([video](const platform::PixelBuffer& buffer, platform::MediaTime time) {
    if (buffer) video->encode({buffer, time, platform::MediaTime{1, 30}}, kImageOrientationUp, std::nullopt, false);
  });
  stream->start();
  expectPicturesThenExit();
  stream->stop();
  encoders.video->invalidate();
}

}  // namespace
}  // namespace zyl::core::host_session_test
