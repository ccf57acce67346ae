// The codec and rate rules of a session's media.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "webrtc-peer/media_policy.hpp"

namespace zyl::internet::webrtc {
namespace {

using Parameters = std::map<std::string, std::string>;

// A 1080p60 grant at 20 Mbit/s; tests that depend on size or rate overwrite those fields.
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
  // Left unset when the caller gives no payload type, which is how the tests below describe a
  // generic rtx capability.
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
  // For H264 the first byte of profile-level-id decides: 64 is high, 4d main, 42 baseline. The
  // last byte is the level and plays no part, so 640c1f and 640034 both match high. A malformed
  // value matches nothing instead of falling back to the default. H265 and AV1 without parameters
  // count as main.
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
  // Payload 102 has the wrong profile, and rtx 103 goes with it because its apt names 102. The rtx
  // without an apt is bound to no codec and stays, as long as a granted codec is kept.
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
    // An absent payload type is written as -1, which gives the "rtx/-1" expected below.
    kept.push_back(codec.name + "/" + std::to_string(codec.preferred_payload_type.value_or(-1)));
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"H264/104", "rtx/105", "rtx/-1"}));
}

TEST(VideoPreferences, NothingWithoutTheGrantedCodec) {
  // The H265 entry has profile-id 2 and the grant is main, so it is dropped. The unbound rtx must
  // then go too, since there is nothing left for it to repair.
  const std::vector<::webrtc::RtpCodecCapability> offered = {
      capability("H265", 100, {{"profile-id", "2"}}),
      capability("rtx", std::nullopt, {}),
  };
  EXPECT_TRUE(video_preferences(offered, granted("hevc", "main")).empty());
}

TEST(OpusPreferences, OnlyExactlyNamedOpus) {
  std::vector<::webrtc::RtpCodecCapability> offered(3);
  // The comparison is case-sensitive, so this spelling is dropped.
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
  // Parameters that have nothing to do with stereo or the sample rate must survive, while the
  // conflicting "0" and "16000" are overwritten.
  auto with_minptime = stereo;
  with_minptime["minptime"] = "10";
  const std::vector<Case> cases = {
      {{"opus", 48'000, 2}, stereo},
      {{"opus", 48'000, 2, {{"stereo", "0"}, {"maxplaybackrate", "16000"}, {"minptime", "10"}}}, with_minptime},
      {{"OPUS", 48'000, 2, {{"stereo", "0"}}}, {{"stereo", "0"}}},
      {{"PCMU", 8'000, 1}, {}},
  };
  // Taken by value because stereo_opus changes the format in place and the table is const.
  for (auto c : cases) {
    stereo_opus(c.format);
    EXPECT_EQ(c.format.parameters, c.expected) << c.format.name;
  }
}

TEST(StereoOpus, RefusesOpusThatIsNotFortyEightKilohertzStereo) {
  for (auto format : {::webrtc::SdpAudioFormat("opus", 48'000, 1), ::webrtc::SdpAudioFormat("opus", 16'000, 2)}) {
    try {
      stereo_opus(format);
      // Reached only when nothing was thrown; without it an accepted format would pass unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "RTC_AUDIO_CODEC_UNAVAILABLE");
    }
  }
}

// Every grant starts where the stack's first probes reach it within a
// second, and none is held above a poor link: the floor is at most 1 Mbit/s.
TEST(EncodingPolicy, EveryGrantHasACeilingAStartAndAFloorOfAtMostOneMegabit) {
  struct Case {
    int width, height, fps, mbps;
    int start;
  };
  // The start is a quarter of the ceiling in each row: 19 Mbit/s gives 4,750,000 and 3 Mbit/s
  // gives 750,000.
  const std::vector<Case> cases = {
      {1920, 1080, 60, 20, 5'000'000}, {1920, 1080, 60, 19, 4'750'000}, {1920, 1080, 30, 20, 5'000'000},
      {1280, 720, 30, 8, 2'000'000},   {1280, 720, 60, 3, 750'000},     {3840, 2160, 60, 100, 25'000'000},
      {640, 360, 30, 3, 750'000},      {2560, 1440, 120, 50, 12'500'000},
  };
  for (const auto& c : cases) {
    auto media = granted("h264", "high");
    media.width = c.width;
    media.height = c.height;
    media.fps = c.fps;
    media.bitrate_mbps = c.mbps;
    const auto policy = encoding_policy(media);
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.fps) + " " +
                 std::to_string(c.mbps) + " Mbit/s");
    EXPECT_EQ(policy.max_bitrate_bps, c.mbps * 1'000'000);
    EXPECT_GT(policy.min_bitrate_bps, 0);
    EXPECT_LE(policy.min_bitrate_bps, 1'000'000);
    EXPECT_EQ(policy.start_bitrate_bps, c.start);
    // With a start of a quarter, six times the start is one and a half times the ceiling: 30
    // against 20 Mbit/s in the first row.
    EXPECT_GE(policy.start_bitrate_bps * 6, policy.max_bitrate_bps);  // the second probe reaches the grant
    EXPECT_EQ(policy.max_framerate, c.fps);
  }
}

TEST(EncodingPolicy, BelowWhatTheSizeNeedsTheFrameRateComesDown) {
  struct Case {
    int width, height, fps;
    std::int64_t bps;
    double frame_rate;
  };
  // The affordable rate grows with the bitrate and falls with the picture area, capped at the
  // granted fps. At 1080p, 1 Mbit/s pays for 12 fps and 3 Mbit/s for 36. 720p has 2.25 times fewer
  // pixels and gets 27 from 1 Mbit/s; 2160p has four times more and gets 24 from 8 Mbit/s. At
  // 300,000 bit/s the share would be 3.6, so the minimum of 5 applies, as it does at zero.
  const std::vector<Case> cases = {
      {1920, 1080, 60, 20'000'000, 60}, {1920, 1080, 60, 8'000'000, 60}, {1920, 1080, 60, 3'000'000, 36},
      {1920, 1080, 60, 1'000'000, 12},  {1920, 1080, 60, 300'000, 5},    {1920, 1080, 60, 0, 5},
      {1280, 720, 30, 3'000'000, 30},   {1280, 720, 30, 1'000'000, 27},  {3840, 2160, 60, 20'000'000, 60},
      {3840, 2160, 60, 8'000'000, 24},
  };
  for (const auto& c : cases) {
    auto media = granted("h264", "high");
    media.width = c.width;
    media.height = c.height;
    media.fps = c.fps;
    EXPECT_EQ(frame_rate_for(media, c.bps), c.frame_rate) << c.width << "x" << c.height << " at " << c.bps;
  }
}

// A 60 fps source kept to a lower rate, its capture times jittering by up
// to 2 ms, gives that rate; a pause earns no burst afterwards.
TEST(EncodingPolicy, FramesAreTakenAtTheAffordableRate) {
  for (const double rate : {60.0, 36.0, 30.0, 12.0, 5.0}) {
    // The pacing state between calls: empty before the first frame and updated by take_frame. Each
    // rate starts with its own.
    std::optional<std::int64_t> next_due;
    int taken = 0;
    for (int frame = 0; frame < 600; ++frame) {  // ten seconds
      // A repeatable jitter in milliseconds that runs -2, 2, 1, 0, -1 and starts over every five
      // frames.
      const std::int64_t jitter = (frame * 7919) % 5 - 2;
      taken += take_frame(frame * 16'667 + jitter * 1000, rate, next_due) ? 1 : 0;
    }
    // Three percent of ten seconds' frames: 18 of 600 at 60 fps, but only 1.5 of 50 at 5 fps.
    EXPECT_NEAR(taken, rate * 10, rate * 10 * 0.03) << rate;
    int after_pause = 0;
    // These six frames start at 60 s, some 50 s after the last one. If the due time merely
    // advanced by one interval for each frame taken, it would lag far behind and all six would
    // pass. At 5 fps at most two may.
    for (int frame = 0; frame < 6; ++frame) after_pause += take_frame(60'000'000 + frame * 16'667, rate, next_due);
    EXPECT_LE(after_pause, static_cast<int>(rate / 10) + 2) << rate;
  }
}

}  // namespace
}  // namespace zyl::internet::webrtc
