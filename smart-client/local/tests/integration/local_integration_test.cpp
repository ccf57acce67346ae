// Host and player local sessions over the real libzyl_webrtc with the
// receipts the build wrote, loaded by an executable linked the way the
// application is, in a network namespace where only loopback is up. The
// player's frames go straight into the host's exchangeFrame; the host
// encodes with its own backend and the player decodes what arrives.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <future>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/pixel_buffer.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/library/tests/library_bundle.hpp"
#include "smart-client/local/tests/local_fixture.hpp"

namespace zyl::smart {
namespace {

using namespace std::chrono_literals;
using test::Json;
using test::LocalPair;

// A synthetic NV12 picture whose luma ramp moves with `index`.
platform::PixelBuffer picture(int width, int height, int index) {
  auto image = platform::PixelBuffer::create(platform::kPixelFormat420v, width, height);
  for (int row = 0; row < image.planeHeight(0); ++row)
    for (int column = 0; column < width; ++column)
      image.plane(0)[row * image.stride(0) + column] = static_cast<std::uint8_t>(16 + (row + column + index * 4) % 200);
  for (int row = 0; row < image.planeHeight(1); ++row)
    std::fill_n(image.plane(1) + row * image.stride(1), image.stride(1), 128);
  return image;
}

// Interleaved stereo samples of a quiet 440 Hz tone at 48 kHz.
std::vector<float> quietTone(std::size_t samples) {
  std::vector<float> tone(samples);
  for (std::size_t index = 0; index < samples; ++index)
    tone[index] = 0.1F * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 *
                                                      static_cast<double>(index / 2) / 48'000.0));
  return tone;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  return done();
}

TEST(LocalIntegration, HostAndPlayerNegotiateOverTheRealLibraryAndMoveFrames) {
  test::LibraryBundle bundle;
  bundle.install(test::Library::webrtc, REAL_WEBRTC, std::filesystem::path(REAL_RECEIPTS) / "sdk-manifest.json");
  bundle.install(test::Library::signaling, REAL_SIGNALING,
                 std::filesystem::path(REAL_RECEIPTS) / "signaling-manifest.json");

  std::atomic<int> decoded = 0;
  std::mutex repliesLock;
  std::vector<Json> replies;
  std::promise<std::weak_ptr<ZYLSmartLocalSession>> hostMade;
  auto host = hostMade.get_future().share();
  LocalPair::Options options;
  // The library negotiates the formats it is given; a high-profile H.264
  // matches the granted media.
  const Json h264{{"name", "H264"},
                  {"parameters",
                   {{"profile-level-id", "640c1f"}, {"packetization-mode", "1"}, {"level-asymmetry-allowed", "1"}}}};
  // The library takes only pictures of the granted size: grant the size sent below.
  for (auto* config : {&options.hostConfig, &options.playerConfig}) {
    (*config)["video_formats"] = Json::array({h264});
    (*config)["media"]["width"] = 640;
    (*config)["media"]["height"] = 360;
    (*config)["media"]["fps"] = 30;
  }
  options.playerOutputs.video = [&](const platform::PixelBuffer&, std::uint64_t) { ++decoded; };
  options.carrier = [&, host](const Json& request) {
    const auto session = host.get().lock();
    if (session == nullptr) throw ZYLSmartError("local_rtc_exchange", false, 0);
    Json reply = session->exchangeFrame(request, std::string(64, 'b'));
    const std::lock_guard hold(repliesLock);
    replies.push_back(reply);
    return reply;
  };
  LocalPair pair(std::move(options));
  hostMade.set_value(pair.host);

  // The player's offer reaches the host, whose answer comes back in a reply.
  const auto answered = [&] {
    const std::lock_guard hold(repliesLock);
    for (const auto& reply : replies)
      for (const auto& message : reply.at("messages"))
        if (message.at("event").value("type", "") == "answer") return true;
    return false;
  };
  ASSERT_TRUE(eventually(answered, 20s));
  for (const auto* events : {&pair.hostEvents, &pair.playerEvents})
    for (const auto& name : events->names()) EXPECT_FALSE(name.starts_with("closed")) << name;

  // The library reports "ready" once its transport is up and it can name
  // both certificate digests.
  ASSERT_TRUE(pair.hostEvents.waitForName("ready"))
      << "host: " << ::testing::PrintToString(pair.hostEvents.names())
      << ", player: " << ::testing::PrintToString(pair.playerEvents.names());

  ASSERT_TRUE(pair.hostEvents.waitForName("media_ready"));
  ASSERT_TRUE(pair.playerEvents.waitForName("media_ready"));
  const auto runtime = pair.host->runtime();
  // The host lets media out only once an epoch has both its first key frame
  // and its first audio frame, so a quiet tone runs beside the pictures.
  const auto tone = quietTone(3 * ZYLSmartSession::kAudioBlockSamples);
  for (int index = 0; index < 600 && decoded == 0; ++index) {
    runtime->submitVideo(picture(640, 360, index), [] {});
    runtime->submitPCM(tone, 0);
    std::this_thread::sleep_for(33ms);
  }
  EXPECT_GT(decoded, 0);
  EXPECT_TRUE(runtime->hasProducedFrame());
}

}  // namespace
}  // namespace zyl::smart
