// A bound peer's media tracks: the sender's encoding policy read back from
// the stack, the receive-only player, and the codes of what cannot be made.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "documents.hpp"
#include "peer_probe.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;

Json document(const char* role) {
  auto document = test::local_document();
  document["role"] = role;
  return document;
}

Media granted(int bitrate_mbps, const std::string& profile = "high") {
  auto media = Media::parse(test::media());
  media.bitrate_mbps = bitrate_mbps;
  media.codec_profile = profile;
  return media;
}

TEST(MediaTracks, TheHostSenderCarriesTheGrantsRateLimits) {
  struct Case {
    int bitrate_mbps;
    int max_bps;
    absl::optional<int> min_bps;
  };
  for (const auto& c : std::vector<Case>{{20, 20'000'000, 500'000}, {19, 19'000'000, 500'000}}) {
    Application application;
    PeerProbe probe(document("host"), application);
    ASSERT_EQ(probe.prepare_media(granted(c.bitrate_mbps)), "");
    const auto parameters = probe.video_sender_parameters();
    EXPECT_EQ(parameters.degradation_preference, ::webrtc::DegradationPreference::MAINTAIN_RESOLUTION);
    // Encodings exist once negotiated; the fence applies the limits then.
    for (const auto& encoding : parameters.encodings) {
      EXPECT_EQ(encoding.max_bitrate_bps, c.max_bps) << c.bitrate_mbps;
      EXPECT_EQ(encoding.min_bitrate_bps, c.min_bps) << c.bitrate_mbps;
      EXPECT_EQ(encoding.max_framerate, 60.0);
    }
    EXPECT_TRUE(probe.has_audio_transceiver());
    EXPECT_EQ(probe.prepare_media(granted(c.bitrate_mbps)), "RTC_MEDIA_PERMISSION");  // once only
  }
}

TEST(MediaTracks, ThePlayerReceivesBothKinds) {
  Application application;
  PeerProbe probe(document("player"), application);
  ASSERT_EQ(probe.prepare_media(granted(20)), "");
  EXPECT_TRUE(probe.has_video_transceiver());
  EXPECT_TRUE(probe.has_audio_transceiver());
}

TEST(MediaTracks, RefusesWhatItCannotCarry) {
  Application application;
  PeerProbe unbound(document("host"), application);
  EXPECT_EQ(unbound.prepare_media(granted(20), false), "RTC_MEDIA_PERMISSION");
  // The configured formats offer high profile only.
  PeerProbe probe(document("host"), application);
  EXPECT_EQ(probe.prepare_media(granted(20, "main")), "RTC_CODEC_UNAVAILABLE");
}

}  // namespace
}  // namespace zyl::internet::webrtc
