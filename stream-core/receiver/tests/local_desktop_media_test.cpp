// Matching a hello to the negotiated media, and the local smart start,
// which fails on this system after checking the setup's profile.
#include <gtest/gtest.h>

#include "stream-core/local/local_desktop_media.hpp"
#include "stream-core/receiver/tests/stream_receiver_test_support.hpp"

namespace zyl::test {
namespace {

using core::ZYLHello;

ZYLHello hello(std::uint8_t codec, std::uint8_t channels, bool androidHost, std::uint16_t width = 1920,
               bool chroma444 = false, bool hdr = false) {
  ZYLHello::Fields fields;
  fields.width = width;
  fields.height = 1080;
  fields.framesPerSecond = 60;
  fields.codec = codec;
  fields.audioChannels = channels;
  fields.androidHost = androidHost;
  fields.chroma444 = chroma444;
  fields.hdr = hdr;
  return ZYLHello(fields);
}

TEST(LocalDesktopMedia, MatchesTheHelloOfTheNegotiatedStream) {
  struct Case {
    const char* name;
    std::string platform;
    bool keyboardOnly;
    ZYLHello hello;
    bool matches;
  };
  const Case cases[] = {
      {"desktop host, stereo", "macos", false, hello(3, 2, false), true},
      {"desktop host, silent", "macos", false, hello(3, 0, false), false},
      {"desktop host, 5.1", "windows", false, hello(3, 6, false), false},
      {"keyboard only, silent", "macos", true, hello(3, 0, false), true},
      {"keyboard only, stereo", "macos", true, hello(3, 2, false), false},
      {"desktop host claims android", "linux", false, hello(3, 2, true), false},
      {"android host, silent", "android", false, hello(3, 0, true), true},
      {"android host, stereo", "android", true, hello(3, 2, true), true},
      {"android host without flag", "android", false, hello(3, 2, false), false},
      {"other codec", "macos", false, hello(2, 2, false), false},
      {"other size", "macos", false, hello(3, 2, false, 1280), false},
      {"4:4:4", "macos", false, hello(3, 2, false, 1920, true), false},
      {"HDR", "macos", false, hello(3, 2, false, 1920, false, true), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::ZYLLocalDesktopMedia media;
    media.request.width = 1920;
    media.request.height = 1080;
    media.request.framesPerSecond = 60;
    media.request.hostPlatform = c.platform;
    media.codec = ZYLHello::codecHEVC;
    media.keyboardOnly = c.keyboardOnly;
    EXPECT_EQ(media.matches(c.hello), c.matches);
  }
}

class LocalSmartStartTest : public ::testing::Test {
 protected:
  // The error the start fails with, as text.
  std::string failure(core::Bytes profile) {
    core::ZYLLocalSmartSetup setup;
    setup.profile = std::move(profile);
    core::ZYLLocalDesktopMedia media;
    media.request.transportToken = 9;
    media.request.framesPerSecond = 60;
    media.permission = std::make_shared<FakeDesktopPermission>();
    media.smart = setup;
    receiver->beginStartup(uuid(1), 9, media);
    const core::ZYLStreamPlaybackOptions options{false, core::FramePacing::balanced, 60, false, false};
    try {
      receiver->startLocalSmart(media.request, setup, media, options, uuid(1), {});
    } catch (const core::ZYLControlError& error) {
      return error.kind() == core::ZYLControlError::Case::rejected
                 ? "rejected " + std::to_string(error.status()) + " " + error.text()
                 : (error.kind() == core::ZYLControlError::Case::invalidResponse ? "invalidResponse" : "other");
    } catch (const platform::JsonError&) {
      return "json";
    }
    return "started";
  }

  TempKeychain keychain;
  std::shared_ptr<core::ZYLStreamReceiver> receiver =
      makeReceiver(std::make_shared<ReceiverEvents>(), core::ZYLTrustStore::create("test.smart"));
};

core::Bytes bytesOf(const std::string& text) { return core::Bytes(text.begin(), text.end()); }

TEST_F(LocalSmartStartTest, ChecksTheProfileThenReportsTheEngineUnavailable) {
  std::string padded = "{\"a\":\"" + std::string(16'384 - 8, 'x') + "\"}";
  ASSERT_EQ(padded.size(), 16'384U);
  EXPECT_EQ(failure(bytesOf(padded)), "invalidResponse");
  padded.erase(6, 1);
  EXPECT_EQ(failure(bytesOf(padded)), "rejected 0 ZYL Smart Engine unavailable");
  EXPECT_EQ(failure(bytesOf("[1,2]")), "invalidResponse");
  EXPECT_EQ(failure(bytesOf("{\"a\":")), "json");
  EXPECT_EQ(failure(bytesOf("{\"video\":{\"codec\":\"h264\"}}")), "rejected 0 ZYL Smart Engine unavailable");
}

TEST(LocalSmartPlayback, TeardownStopsTheAudioAndReleasesTheEngineTable) {
  // A table without library or session functions: teardown frees it (the
  // sanitizer build catches a leak or a double free).
  auto* api = static_cast<zyl_apple_rtc_api*>(std::calloc(1, sizeof(zyl_apple_rtc_api)));
  auto playback = std::make_shared<core::ZYLLocalSmartPlayback>(api, nullptr, nullptr, nullptr, platform::Json::object(),
                                                                nullptr, nullptr);
  EXPECT_FALSE(playback->isStopped());
  playback->stop();
  EXPECT_TRUE(playback->isStopped());
  playback.reset();
  zyl_apple_rtc_unload(nullptr);
  zyl_apple_rtc_signals_destroy(nullptr);
}

}  // namespace
}  // namespace zyl::test
