// The codec and rate rules of a session's media.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "webrtc-peer/media_policy.hpp"

namespace zyl::internet::webrtc {
namespace {

using Parameters = std::map<std::string, std::string>;

Media granted(const std::string& codec, const std::string& profile) {
  Media media;
  media.width = 1920;
  media.height = 1080;
  media.fps = 60;
  media.bitrate_mbps = 20;
  media.codec = codec;
  media.codec_profile = profile;
  return media;
}

::webrtc::RtpCodecCapability capability(const std::string& name, std::optional<int> payload, Parameters parameters) {
  ::webrtc::RtpCodecCapability codec;
  codec.name = name;
  codec.kind = cricket::MEDIA_TYPE_VIDEO;
  codec.clock_rate = 90'000;
  if (payload) codec.preferred_payload_type = *payload;
  codec.parameters = std::move(parameters);
  return codec;
}

TEST(ProfileMatches, ReadsTheProfileOfEachCodec) {
  struct Case {
    const char* codec;
    const char* profile;
    const char* name;
    Parameters parameters;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"h264", "high", "H264", {{"profile-level-id", "640c1f"}}, true},
      {"h264", "high", "H264", {{"profile-level-id", "640034"}}, true},
      {"h264", "high", "H264", {{"profile-level-id", "42e01f"}}, false},
      {"h264", "high", "H264", {}, false},  // the default is constrained baseline
      {"h264", "constrained-baseline", "H264", {}, true},
      {"h264", "baseline", "H264", {{"profile-level-id", "42001f"}}, true},
      {"h264", "main", "H264", {{"profile-level-id", "4d001f"}}, true},
      {"h264", "main", "H264", {{"profile-level-id", "640c1f"}}, false},
      {"h264", "high", "H264", {{"profile-level-id", "zz"}}, false},
      {"h264", "high", "H265", {}, false},
      {"hevc", "main", "H265", {}, true},
      {"hevc", "main", "H265", {{"profile-id", "1"}}, true},
      {"hevc", "main", "H265", {{"profile-id", "2"}}, false},
      {"hevc", "main", "H264", {{"profile-level-id", "640c1f"}}, false},
      {"av1", "main", "AV1", {}, true},
      {"av1", "main", "AV1", {{"profile", "0"}}, true},
      {"av1", "main", "AV1", {{"profile", "1"}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(profile_matches(c.name, c.parameters, granted(c.codec, c.profile)), c.matches)
        << c.codec << " " << c.profile << " " << c.name;
  }
}

TEST(VideoPreferences, KeepTheGrantedProfileAndItsRepairStreams) {
  const std::vector<::webrtc::RtpCodecCapability> offered = {
      capability("H264", 102, {{"profile-level-id", "42e01f"}, {"packetization-mode", "1"}}),
      capability("rtx", 103, {{"apt", "102"}}),
      capability("H264", 104, {{"profile-level-id", "640c1f"}, {"packetization-mode", "1"}}),
      capability("rtx", 105, {{"apt", "104"}}),
      capability("VP8", 96, {}),
      capability("rtx", std::nullopt, {}),
      capability("red", 110, {}),
  };
  std::vector<std::string> kept;
  for (const auto& codec : video_preferences(offered, granted("h264", "high"))) {
    kept.push_back(codec.name + "/" + std::to_string(codec.preferred_payload_type.value_or(-1)));
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"H264/104", "rtx/105", "rtx/-1"}));
}

TEST(VideoPreferences, NothingWithoutTheGrantedCodec) {
  const std::vector<::webrtc::RtpCodecCapability> offered = {
      capability("H265", 100, {{"profile-id", "2"}}),
      capability("rtx", std::nullopt, {}),
  };
  EXPECT_TRUE(video_preferences(offered, granted("hevc", "main")).empty());
}

TEST(OpusPreferences, OnlyExactlyNamedOpus) {
  std::vector<::webrtc::RtpCodecCapability> offered(3);
  offered[0].name = "OPUS";
  offered[1].name = "opus";
  offered[2].name = "red";
  const auto kept = opus_preferences(offered);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].name, "opus");
}

TEST(StereoOpus, MakesOpusStereoAndLeavesOthers) {
  struct Case {
    ::webrtc::SdpAudioFormat format;
    Parameters expected;
  };
  const Parameters stereo = {
      {"stereo", "1"}, {"sprop-stereo", "1"}, {"maxplaybackrate", "48000"}, {"sprop-maxcapturerate", "48000"}};
  auto with_minptime = stereo;
  with_minptime["minptime"] = "10";
  const std::vector<Case> cases = {
      {{"opus", 48'000, 2}, stereo},
      {{"opus", 48'000, 2, {{"stereo", "0"}, {"maxplaybackrate", "16000"}, {"minptime", "10"}}}, with_minptime},
      {{"OPUS", 48'000, 2, {{"stereo", "0"}}}, {{"stereo", "0"}}},
      {{"PCMU", 8'000, 1}, {}},
  };
  for (auto c : cases) {
    stereo_opus(c.format);
    EXPECT_EQ(c.format.parameters, c.expected) << c.format.name;
  }
}

TEST(StereoOpus, RefusesOpusThatIsNotFortyEightKilohertzStereo) {
  for (auto format : {::webrtc::SdpAudioFormat("opus", 48'000, 1), ::webrtc::SdpAudioFormat("opus", 16'000, 2)}) {
    try {
      stereo_opus(format);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "RTC_AUDIO_CODEC_UNAVAILABLE");
    }
  }
}

TEST(EncodingPolicy, OnlyTheFullHdSixtyTwentyGrantGetsAFloorAndStart) {
  const auto full = encoding_policy(granted("h264", "high"));
  EXPECT_EQ(full.max_bitrate_bps, 20'000'000);
  EXPECT_EQ(full.min_bitrate_bps, 4'000'000);
  EXPECT_EQ(full.start_bitrate_bps, 10'000'000);
  EXPECT_EQ(full.max_framerate, 60);

  auto nineteen = granted("h264", "high");
  nineteen.bitrate_mbps = 19;
  const auto lower = encoding_policy(nineteen);
  EXPECT_EQ(lower.max_bitrate_bps, 19'000'000);
  EXPECT_FALSE(lower.min_bitrate_bps);
  EXPECT_FALSE(lower.start_bitrate_bps);

  auto thirty = granted("h264", "high");
  thirty.fps = 30;
  EXPECT_FALSE(encoding_policy(thirty).min_bitrate_bps);
  EXPECT_EQ(encoding_policy(thirty).max_framerate, 30);
}

}  // namespace
}  // namespace zyl::internet::webrtc
