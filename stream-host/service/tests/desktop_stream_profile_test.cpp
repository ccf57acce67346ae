// The worker's profile for a native desktop session, from the passive arm
// and the approved media profile.
#include <gtest/gtest.h>

#include "stream-host/service/desktop_stream_profile.hpp"

namespace zyl::host {
namespace {

using smart::DesktopMediaProfile;

// Sets fields to values that differ from what a desktop session fixes, so that a field copied by
// mistake shows up. The 1280×720 at 30 fps, for example, must give way to 1920×1080 at 60 when no
// media profile is given.
StreamProfile passiveProfile(std::int64_t bitrate = 25) {
  StreamProfile profile;
  profile.width = 1280;
  profile.height = 720;
  profile.fps = 30;
  profile.bitrateMbps = bitrate;
  profile.encryptedMedia = false;
  profile.showCursor = true;
  profile.audioVolume = 0.5f;
  profile.audioMuted = true;
  profile.remoteInputEnabled = true;
  profile.source.mode = StreamSourceMode::display;
  profile.source.displayID = 2;
  profile.scalingMode = StreamScalingMode::fill;
  profile.scalingProcessor = StreamScalingProcessor::metalFXSpatial;
  profile.chromaSampling = StreamChromaSampling::yuv444;
  profile.colorRange = StreamColorRange::full;
  profile.videoFECPercentage = 5;
  profile.audioMode = StreamAudioMode::mixed;
  profile.muteLocalAudio = true;
  profile.videoCodec = StreamVideoCodec::automatic;
  profile.dynamicRange = StreamDynamicRange::hdr;
  profile.encoderMode = StreamEncoderMode::softwareOnly;
  profile.displayConfiguration = StreamDisplayConfiguration::matchStream;
  profile.displayRefreshPolicy = StreamDisplayRefreshPolicy::matchStreamFPS;
  profile.encoderTuning = StreamEncoderTuning::quality;
  profile.adaptiveResolution = true;
  profile.audioLayout = StreamAudioLayout::surround51;
  profile.audioOutputDeviceID = 7;
  profile.microphoneID = "mic-1";
  profile.mouseMode = StreamMouseMode::gameRawRelative;
  profile.touchControlMode = StreamTouchControlMode::gamepad;
  return profile;
}

TEST(DesktopStreamProfile, SizeRateBitrateAndCodecComeFromTheMediaProfileOrTheDefaults) {
  struct Case {
    const char* name;
    std::optional<DesktopMediaProfile> media;
    std::int64_t passiveBitrate;
    std::optional<std::array<std::int64_t, 4>> expected;  // width, height, fps, bitrate; none: refused
    StreamVideoCodec codec = StreamVideoCodec::h264;
  };
  // A media profile decides size, rate and bitrate, and its bitrate is not held to the 10 to 40
  // range: 50 stays 50. Sizes are made even, as 4:2:0 video halves both directions for color, so
  // 1921×1081 becomes 1920×1080, while 1×1 is raised to 2×2 instead of falling to 0. A codec of
  // "av1" or "auto" refuses the whole profile rather than falling back to H.264. Without a media
  // profile the passive bitrate is used, held between 10 and 40.
  const std::vector<Case> cases = {
      {"h264 as granted", DesktopMediaProfile(1280, 720, 30, 12, "normal", "h264"), 25, {{1280, 720, 30, 12}}},
      {"hevc", DesktopMediaProfile(2560, 1440, 120, 50, "normal", "hevc"), 25, {{2560, 1440, 120, 50}},
       StreamVideoCodec::hevc},
      {"odd sizes round down", DesktopMediaProfile(1921, 1081, 60, 20, "normal", "h264"), 25, {{1920, 1080, 60, 20}}},
      {"at least 2 x 2", DesktopMediaProfile(1, 1, 60, 20, "normal", "h264"), 25, {{2, 2, 60, 20}}},
      {"av1 is refused", DesktopMediaProfile(1920, 1080, 60, 20, "normal", "av1"), 25, std::nullopt},
      {"auto is refused", DesktopMediaProfile(1920, 1080, 60, 20, "normal", "auto"), 25, std::nullopt},
      {"no media: bitrate 5 rises to 10", std::nullopt, 5, {{1920, 1080, 60, 10}}},
      {"no media: bitrate 55 falls to 40", std::nullopt, 55, {{1920, 1080, 60, 40}}},
      {"no media: bitrate 25 stays", std::nullopt, 25, {{1920, 1080, 60, 25}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto profile = desktopStreamProfile(passiveProfile(c.passiveBitrate), c.media, true);
    ASSERT_EQ(profile.has_value(), c.expected.has_value());
    // A refused row ends here: the check above has covered it, and there is no profile to read.
    if (!profile) continue;
    EXPECT_EQ((std::array{profile->width, profile->height, profile->fps, profile->bitrateMbps}), *c.expected);
    EXPECT_EQ(profile->videoCodec, c.codec);
  }
}

TEST(DesktopStreamProfile, CopiesTheHostUsersChoicesAndFixesTheRest) {
  const StreamProfile passive = passiveProfile();
  // The last argument becomes desktopAudioAllowed; it is false here, and the final check of this
  // test passes true.
  const auto profile = desktopStreamProfile(passive, std::nullopt, false);
  ASSERT_TRUE(profile);

  // Begins with a default profile and sets three groups: the values used without a media profile,
  // the choices copied from the passive profile, and the fixed values. When the function starts or
  // stops copying a field, the field has to change groups here as well.
  StreamProfile expected;
  expected.width = 1920;
  expected.height = 1080;
  expected.fps = 60;
  expected.bitrateMbps = 25;
  expected.videoCodec = StreamVideoCodec::h264;
  expected.encryptedMedia = passive.encryptedMedia;
  expected.showCursor = passive.showCursor;
  expected.audioVolume = passive.audioVolume;
  expected.audioMuted = passive.audioMuted;
  // The source is copied whole, so the display the host user picked, number 2 here, stays the one
  // that is streamed.
  expected.source = passive.source;
  expected.scalingMode = passive.scalingMode;
  expected.muteLocalAudio = passive.muteLocalAudio;
  expected.encoderMode = passive.encoderMode;
  expected.encoderTuning = passive.encoderTuning;
  expected.audioOutputDeviceID = passive.audioOutputDeviceID;
  expected.desktopAudioAllowed = false;
  // The passive profile has remote input on, yet the desktop profile comes out with it off.
  expected.remoteInputEnabled = false;
  // From here on the passive choices are overridden: the upscaler, 4:4:4, full range, HDR,
  // surround sound and the microphone all give way to fixed values, and the 5 percent for video
  // FEC becomes 20.
  expected.scalingProcessor = StreamScalingProcessor::native;
  expected.chromaSampling = StreamChromaSampling::yuv420;
  expected.colorRange = StreamColorRange::limited;
  expected.videoFECPercentage = 20;
  expected.audioMode = StreamAudioMode::system;
  expected.dynamicRange = StreamDynamicRange::sdr;
  expected.displayConfiguration = StreamDisplayConfiguration::keepCurrent;
  expected.displayRefreshPolicy = StreamDisplayRefreshPolicy::keepCurrent;
  expected.restoreDisplayAfterStreaming = true;
  expected.adaptiveResolution = false;
  expected.audioLayout = StreamAudioLayout::stereo;
  expected.microphoneID = std::nullopt;
  expected.mouseMode = StreamMouseMode::desktopAbsolute;
  expected.touchControlMode = StreamTouchControlMode::automatic;
  // Comparing the JSON text covers each field that StreamProfile writes to JSON, including ones
  // added later, and a mismatch prints both profiles in full. A field that is not written to JSON
  // would go unnoticed here.
  EXPECT_EQ(platform::Json(*profile).dump(), platform::Json(expected).dump());

  EXPECT_EQ(desktopStreamProfile(passive, std::nullopt, true)->desktopAudioAllowed, true);
}

}  // namespace
}  // namespace zyl::host
