// Video and audio end to end between two bound peers in a private network
// namespace: the host submits a synthetic picture sequence that libx264
// encodes, the player's decoder hook decodes it with libavcodec, and the
// pictures and a stereo tone reach the player application.
#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "binding_steps.hpp"
#include "support/av_codecs.hpp"
#include "support/av_picture.hpp"
#include "support/capture.hpp"
#include "support/test_pattern.hpp"
#include "two_peers.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;
using test::api;
using test::has;
using test::inside;
using test::Picture;
using namespace std::chrono_literals;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;

Json media_720p(const std::string& codec = "h264") {
  auto media = test::media();
  if (codec == "hevc") {
    media["codec"] = "hevc";
    media["codec_profile"] = "main";
  }
  media["width"] = kWidth;
  media["height"] = kHeight;
  media["fps"] = kFps;
  media["bitrate_mbps"] = 8;
  return media;
}

Json document(const char* role, const std::string& codec) {
  auto document = test::role(role);
  document["media"] = media_720p(codec);
  if (codec == "hevc") document["video_formats"] = Json::array({{{"name", "H265"}, {"parameters", {{"profile-id", "1"}}}}});
  return document;
}

// What the player application was handed.
struct Shown {
  std::mutex mutex;
  struct Picture {
    int width, height;
    std::uint32_t epoch, index;
    double psnr;
  };
  std::vector<Picture> pictures;
  std::vector<std::int16_t> left;  // left channel of every played block
  std::atomic<std::int64_t> audio_blocks{0};

  void watch(test::Host& host) {
    host.video = [this](const zyl_webrtc_frame& frame) {
      const auto& picture = *static_cast<test::Picture*>(frame.native_texture)->frame();
      const auto index = test::pattern_index(picture);
      std::lock_guard lock(mutex);
      pictures.push_back({frame.width, frame.height, frame.media_epoch, index, test::pattern_psnr(picture, index)});
    };
    host.audio = [this](const int16_t* pcm, uint32_t frames) {
      std::lock_guard lock(mutex);
      for (uint32_t i = 0; i < frames; ++i) left.push_back(pcm[2 * i]);
      ++audio_blocks;
    };
  }

  std::size_t count() {
    std::lock_guard lock(mutex);
    return pictures.size();
  }
};

// Share of the signal's power at `frequency` (Goertzel), 0..1.
double tone_share(const std::vector<std::int16_t>& samples, double frequency, double rate) {
  const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
  double previous = 0, before = 0, energy = 0;
  for (const auto sample : samples) {
    const double current = sample + coefficient * previous - before;
    before = previous;
    previous = current;
    energy += static_cast<double>(sample) * sample;
  }
  const double power = previous * previous + before * before - coefficient * previous * before;
  return energy == 0 ? 0 : 2 * power / (static_cast<double>(samples.size()) * energy);
}

bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Each row: the granted codec, as the binding grants it.
class MediaInNetns : public test::PeersInNetns, public ::testing::WithParamInterface<std::string> {};

TEST_P(MediaInNetns, PicturesAndToneReachThePlayer) {
  const auto codec = GetParam();
  const auto retained_before = Picture::retained.load();
  const auto released_before = Picture::released.load();
  test::AvEncoder encoder(api().zyl_webrtc_encoded_frame);
  test::AvDecoder decoder(api().zyl_webrtc_decoded_frame);
  Shown shown;
  inside(*where_, [&] {
    test::Pair pair(document("player", codec), document("host", codec), encoder.hooks(), decoder.hooks(),
                    [&](test::Host& host) { shown.watch(host); });
    test::connect(pair);
    const auto text = test::binding_text(test::binding_for(pair, document("player", codec), {"audio", "screen"}));
    ASSERT_EQ(test::bind(pair.host, text), 1);
    ASSERT_EQ(test::bind(pair.player, text), 1);
    ASSERT_TRUE(pair.host.host.wait_until(has("media_ready"), 20s));
    ASSERT_TRUE(pair.player.host.wait_until(has("media_ready"), 20s));

    // Frames the session cannot take are refused before the stack sees them.
    auto* odd = Picture::allocate(kWidth / 2, kHeight / 2);
    const auto small = odd->record(api().zyl_webrtc_now_us(), 0, 1);
    EXPECT_EQ(api().zyl_webrtc_video(pair.host.handle, &small), 0);
    test::drop(odd);
    auto* unowned = Picture::allocate(kWidth, kHeight);
    auto no_retain = unowned->record(api().zyl_webrtc_now_us(), 0, 1);
    no_retain.retain = nullptr;
    EXPECT_EQ(api().zyl_webrtc_video(pair.host.handle, &no_retain), 0);
    EXPECT_EQ(api().zyl_webrtc_video(pair.player.handle, &small), 0);  // the player sends no video
    test::drop(unowned);

    {
      test::Capture capture(pair.host.handle, kWidth, kHeight, kFps);
      EXPECT_TRUE(wait_for([&] { return shown.count() >= 210; }, 90s)) << "pictures shown: " << shown.count();
      EXPECT_TRUE(wait_for([&] { return shown.audio_blocks >= 300; }, 90s)) << "audio blocks: " << shown.audio_blocks;
      EXPECT_GT(capture.submitted.load(), 0);
      EXPECT_GT(capture.pushed.load(), 0);
    }
    EXPECT_EQ(encoder.initialized.load(), 1);
    EXPECT_EQ(decoder.initialized.load(), 1);
    EXPECT_EQ(decoder.resets.load(), 1);
    EXPECT_EQ(test::find_event(pair.host.events(), "closed"), -1);
    EXPECT_EQ(test::find_event(pair.player.events(), "closed"), -1);
    const auto configured = platform::parseJson(encoder.document);
    EXPECT_EQ(configured, media_720p(codec));
    EXPECT_EQ(encoder.document, platform::writeJsonSorted(media_720p(codec)));
  });

  std::lock_guard lock(shown.mutex);
  ASSERT_GE(shown.pictures.size(), 10u);
  for (const auto& picture : shown.pictures) {
    EXPECT_EQ(picture.width, kWidth);
    EXPECT_EQ(picture.height, kHeight);
    EXPECT_EQ(picture.epoch, 1u);
  }
  // Once the rate has ramped up, every picture is close to the one sent,
  // and they come in order, none twice. (At the starting rate a picture may
  // still show much of the one before it.)
  for (auto at = shown.pictures.end() - 10; at != shown.pictures.end(); ++at) {
    EXPECT_GT(at->psnr, 30.0) << "picture " << at->index;
    EXPECT_GT(at->index, (at - 1)->index);
  }
  ASSERT_GE(shown.left.size(), 4'800u);
  const std::vector<std::int16_t> last(shown.left.end() - 4'800, shown.left.end());
  EXPECT_GT(tone_share(last, 1000, 48'000), 0.5);
  // Both peers are gone: every reference the library took was given back.
  EXPECT_EQ(Picture::retained.load() - retained_before, Picture::released.load() - released_before);
  EXPECT_GT(Picture::retained.load(), retained_before);
  EXPECT_EQ(Picture::alive.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, MediaInNetns, ::testing::Values("h264", "hevc"));

// The host application's encoder, dropping every tenth frame it is asked
// for that need not be a key frame and handing the rest to `inner`.
class DroppingEncoder {
 public:
  explicit DroppingEncoder(const zyl_webrtc_video_backend& inner) : inner_(inner) {}
  zyl_webrtc_video_backend hooks() { return {this, &initialize, &encode, &set_rates, &release}; }

  std::atomic<int> dropped{0};

 private:
  static DroppingEncoder& of(void* owner) { return *static_cast<DroppingEncoder*>(owner); }
  static int32_t initialize(void* owner, const char* json, uint32_t length) {
    return of(owner).inner_.initialize(of(owner).inner_.owner, json, length);
  }
  static int32_t encode(void* owner, void* context, const zyl_webrtc_frame* frame, int32_t key_frame) {
    auto& self = of(owner);
    if (key_frame == 0 && ++self.asked_ % 10 == 0) {
      ++self.dropped;
      return 0;
    }
    return self.inner_.encode(self.inner_.owner, context, frame, key_frame);
  }
  static int32_t set_rates(void* owner, uint32_t bits_per_second, double frames_per_second) {
    return of(owner).inner_.set_rates(of(owner).inner_.owner, bits_per_second, frames_per_second);
  }
  static void release(void* owner) { of(owner).inner_.release(of(owner).inner_.owner); }

  const zyl_webrtc_video_backend inner_;
  std::atomic<int> asked_{0};
};

// The sender blocks' video of the host's "stats" events, in order.
std::vector<Json> sent_video(const std::vector<std::string>& texts) {
  std::vector<Json> blocks;
  for (const auto& text : texts) {
    const auto event = platform::parseJson(text);
    if (event.at("event") != "stats" || !event.contains("sender") || !event.at("sender").contains("video")) continue;
    blocks.push_back(event.at("sender").at("video"));
  }
  return blocks;
}

std::uint64_t counter(const Json& video, const char* key) { return video.value(key, std::uint64_t{0}); }

using SenderStatisticsInNetns = test::PeersInNetns;

TEST_F(SenderStatisticsInNetns, TheHostsFrameCountersGrowWithTheFramesItSendsAndDrops) {
  test::AvEncoder encoder(api().zyl_webrtc_encoded_frame);
  DroppingEncoder dropping(encoder.hooks());
  test::AvDecoder decoder(api().zyl_webrtc_decoded_frame);
  Shown shown;
  inside(*where_, [&] {
    test::Pair pair(document("player", "h264"), document("host", "h264"), dropping.hooks(), decoder.hooks(),
                    [&](test::Host& host) { shown.watch(host); });
    test::connect(pair);
    const auto text = test::binding_text(test::binding_for(pair, document("player", "h264"), {"audio", "screen"}));
    ASSERT_EQ(test::bind(pair.host, text), 1);
    ASSERT_EQ(test::bind(pair.player, text), 1);
    ASSERT_TRUE(pair.host.host.wait_until(has("media_ready"), 20s));

    test::Capture capture(pair.host.handle, kWidth, kHeight, kFps);
    // A report after the encoder dropped frames, then one after more were sent.
    std::uint64_t first_input = 0;
    const bool grew = pair.host.host.wait_until(
        [&](const std::vector<std::string>& texts) {
          for (const auto& video : sent_video(texts)) {
            if (first_input == 0 && counter(video, "zylFramesDroppedByEncoder") > 0)
              first_input = counter(video, "zylFramesInput");
            else if (first_input != 0 && counter(video, "zylFramesInput") > first_input)
              return true;
          }
          return false;
        },
        60s);
    ASSERT_TRUE(grew) << "first report with drops at " << first_input << " frames input";
    const auto blocks = sent_video(pair.host.host.seen());
    const Json& last = blocks.back();
    for (const char* key : {"zylFramesInput", "zylFramesDroppedByCapturer", "zylFramesDroppedByEncoderQueue",
                            "zylFramesDroppedByRateLimiter", "zylFramesDroppedByCongestionWindow",
                            "zylFramesDroppedByEncoder"}) {
      EXPECT_TRUE(last.contains(key)) << key << " in " << last.dump();
    }
    EXPECT_FALSE(last.contains("zylFramesDroppedByBadTimestamp")) << "the stack counts none";
    // What the stack was handed: no more than was submitted, no fewer than it encoded.
    EXPECT_LE(counter(last, "zylFramesInput"), static_cast<std::uint64_t>(capture.submitted.load()));
    EXPECT_GE(counter(last, "zylFramesInput"), counter(last, "framesEncoded"));
    EXPECT_GE(counter(last, "zylFramesDroppedByEncoder"), 1u);
  });
}

}  // namespace
}  // namespace zyl::internet::webrtc
