/*
 * Checks how the state of the settings controls becomes a stream profile. Builders make controls
 * for a region or a display source, and each test changes some fields and reads the resulting
 * profile. Menus are held as integer indices, so the tests cover both the valid choices and
 * indices outside the menu. Other tests cover sizes, which go through clamping, pixel scaling and
 * fitting, and the HDR and emulator switches, which override other choices.
 */
#include "stream-host/window/rules/selected_profile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zyl::host {
namespace {

// A region source on a display of 1000 × 600 points with `scale` pixels a point.
ProfileControls regionOn(double scale, StreamRegion region) {
  ProfileControls controls;
  controls.source.mode = StreamSourceMode::region;
  controls.region = region;
  controls.displayBounds = {0, 0, 1000, 600};
  // The scale is not stored by itself; it follows from pixels over points, so 2000 pixels across
  // 1000 points means 2.
  controls.displayPixelWidth = 1000 * scale;
  return controls;
}

// The native size is larger than 1080p on purpose, so that fitting has a visible effect.
ProfileControls displaySource() {
  ProfileControls controls;
  controls.source.mode = StreamSourceMode::display;
  controls.source.nativeWidth = 2560;
  controls.source.nativeHeight = 1440;
  return controls;
}

TEST(SelectedProfile, ARegionIsClampedToItsDisplayAndCountedInPixels) {
  struct Case {
    const char* what;
    double scale;
    StreamRegion region;
    SourceSize source;
    std::int64_t width, height;
  };
  // The region is clamped in points, turned into pixels, then fitted and raised to at least 320 ×
  // 180. For example, 2000 × 1000 pixels shrink by 0.96 to 1920 × 960. Past the edge, 900 + 500
  // exceeds 1000, so 100 points of width remain; the width is raised to 320 while the height stays
  // 300. At scale 1.5, 100 × 50 points make 150 × 75 pixels, and 75 drops to the even 74.
  const std::vector<Case> cases = {
      {"2x display", 2, {0, 0, 100, 50}, {200, 100}, 320, 180},
      {"1x display", 1, {0, 0, 100, 50}, {100, 50}, 320, 180},
      {"2x, large", 2, {0, 0, 1000, 500}, {2000, 1000}, 1920, 960},
      {"1x, large", 1, {0, 0, 1000, 500}, {1000, 500}, 1000, 500},
      {"past the edge", 1, {900, 0, 500, 300}, {100, 300}, 320, 300},
      {"odd pixels", 1.5, {0, 0, 101, 51}, {150, 74}, 320, 180},  // clamped to 100 × 50 first
  };
  for (const auto& c : cases) {
    const auto controls = regionOn(c.scale, c.region);
    EXPECT_EQ(selectedSourceSize(controls), c.source) << c.what;
    const auto profile = selectedProfile(controls);
    EXPECT_EQ(profile.width, c.width) << c.what;
    EXPECT_EQ(profile.height, c.height) << c.what;
    // The profile keeps the region in points after clamping; only the stream size is in pixels.
    EXPECT_EQ(profile.source.region, c.region.clamped(DisplayRect{0, 0, 1000, 600})) << c.what;
  }
}

// 2560 × 1440 shrinks by 0.75 to 1920 × 1080. The remaining checks pin the values that untouched
// controls give, including a desktop audio permission that stays unset.
TEST(SelectedProfile, OtherSourcesUseTheirOwnSizeFittedInto1080p) {
  const auto profile = selectedProfile(displaySource());
  EXPECT_EQ(selectedSourceSize(displaySource()), (SourceSize{2560, 1440}));
  EXPECT_EQ(profile.width, 1920);
  EXPECT_EQ(profile.height, 1080);
  EXPECT_EQ(profile.fps, 60);
  EXPECT_EQ(profile.bitrateMbps, 20);
  EXPECT_FALSE(profile.adaptiveResolution);
  EXPECT_EQ(profile.desktopAudioAllowed, std::nullopt);
}

TEST(SelectedProfile, HDRForcesHEVCWhateverTheCodecMenuShows) {
  // These indices mean H.264, HEVC and automatic, so two of the three choices are overridden.
  for (int codec : {0, 1, 2}) {
    auto controls = displaySource();
    controls.codec = codec;
    controls.hdr = true;
    const auto profile = selectedProfile(controls);
    EXPECT_EQ(profile.videoCodec, StreamVideoCodec::hevc) << codec;
    EXPECT_EQ(profile.dynamicRange, StreamDynamicRange::hdr) << codec;
  }
}

TEST(SelectedProfile, OnlyADisplaySourceReadsTheStoredEncryption) {
  struct Case {
    StreamSourceMode mode;
    std::optional<std::string> stored;
    std::optional<bool> encrypted;
  };
  // The result has three states. A display source without a stored value counts as unencrypted,
  // while other sources leave the field unset even when "encrypted" is stored.
  const std::vector<Case> cases = {
      {StreamSourceMode::display, "encrypted", true},
      {StreamSourceMode::display, "unencrypted", false},
      {StreamSourceMode::display, std::nullopt, false},
      {StreamSourceMode::window, "encrypted", std::nullopt},
      {StreamSourceMode::application, "encrypted", std::nullopt},
  };
  for (const auto& c : cases) {
    auto controls = displaySource();
    controls.source.mode = c.mode;
    controls.localMediaEncryption = c.stored;
    EXPECT_EQ(selectedProfile(controls).encryptedMedia, c.encrypted) << static_cast<int>(c.mode);
  }
}

// Most indices here are not the first, so a menu that is ignored would show up as its default
// value.
TEST(SelectedProfile, EveryMenuTakesItsCaseByIndex) {
  auto controls = displaySource();
  controls.showCursor = true;
  controls.volume = 40;
  controls.muted = true;
  controls.remoteInput = true;
  controls.scaling = 2;
  controls.scalingProcessor = 1;
  controls.chromaSampling = 1;
  controls.colorRange = 1;
  // Above the upper limit on purpose; the profile caps it at 255.
  controls.videoFEC = 300;
  controls.audioMode = 2;
  controls.audioLocation = 1;
  controls.codec = 2;
  controls.encoderMode = 2;
  controls.displayConfiguration = 1;
  controls.displayRefresh = 1;
  controls.restoreDisplay = true;
  controls.encoderTuning = 3;
  controls.audioLayout = 3;
  controls.audioOutputs = {11, 12};
  // This index picks from the list of device IDs, so 1 gives 12.
  controls.audioOutput = 1;
  controls.microphones = {"mic-a", "mic-b"};
  controls.microphone = 0;
  controls.mouseMode = 1;
  controls.touchControl = 4;
  const auto profile = selectedProfile(controls);
  EXPECT_TRUE(profile.showCursor);
  // The volume is a percentage turned into a fraction. 0.4 has no exact binary form, so the
  // comparison allows for rounding.
  EXPECT_FLOAT_EQ(profile.audioVolume, 0.4f);
  EXPECT_TRUE(profile.audioMuted);
  EXPECT_TRUE(profile.remoteInputEnabled);
  EXPECT_EQ(profile.scalingMode, StreamScalingMode::stretch);
  EXPECT_EQ(profile.scalingProcessor, StreamScalingProcessor::metalFXSpatial);
  EXPECT_EQ(profile.chromaSampling, StreamChromaSampling::yuv444);
  EXPECT_EQ(profile.colorRange, StreamColorRange::full);
  EXPECT_EQ(profile.videoFECPercentage, 255);
  EXPECT_EQ(profile.audioMode, StreamAudioMode::mixed);
  EXPECT_TRUE(profile.muteLocalAudio);
  EXPECT_EQ(profile.videoCodec, StreamVideoCodec::automatic);
  EXPECT_EQ(profile.encoderMode, StreamEncoderMode::softwareOnly);
  EXPECT_EQ(profile.displayConfiguration, StreamDisplayConfiguration::matchStream);
  EXPECT_EQ(profile.displayRefreshPolicy, StreamDisplayRefreshPolicy::matchStreamFPS);
  EXPECT_TRUE(profile.restoreDisplayAfterStreaming);
  EXPECT_EQ(profile.encoderTuning, StreamEncoderTuning::quality);
  EXPECT_EQ(profile.audioLayout, StreamAudioLayout::surround71);
  EXPECT_EQ(profile.audioOutputDeviceID, 12u);
  EXPECT_EQ(profile.microphoneID, "mic-a");
  EXPECT_EQ(profile.mouseMode, StreamMouseMode::gameRawRelative);
  EXPECT_EQ(profile.touchControlMode, StreamTouchControlMode::hidden);
}

TEST(SelectedProfile, IndicesOutsideTheirMenusCountAsTheFirstValue) {
  // One index lies below every menu and the other past its end.
  for (int index : {-1, 9}) {
    auto controls = displaySource();
    // The menus are plain int fields, so pointers let one loop give them all the same bad index. A
    // new menu must be added to this list to be covered.
    for (int* menu : {&controls.scaling, &controls.scalingProcessor, &controls.chromaSampling, &controls.colorRange,
                      &controls.audioMode, &controls.audioLocation, &controls.codec, &controls.encoderMode,
                      &controls.displayConfiguration, &controls.displayRefresh, &controls.encoderTuning,
                      &controls.audioLayout, &controls.audioOutput, &controls.microphone, &controls.mouseMode,
                      &controls.touchControl}) {
      *menu = index;
    }
    // Both lists have an entry, yet a bad index must give no device at all, not the first in the
    // list.
    controls.audioOutputs = {11};
    controls.microphones = {"mic-a"};
    // Negative percentages are raised to 0.
    controls.videoFEC = -5;
    const auto profile = selectedProfile(controls);
    EXPECT_EQ(profile.scalingMode, StreamScalingMode::fit) << index;
    EXPECT_EQ(profile.scalingProcessor, StreamScalingProcessor::native) << index;
    EXPECT_EQ(profile.chromaSampling, StreamChromaSampling::yuv420) << index;
    EXPECT_EQ(profile.colorRange, StreamColorRange::limited) << index;
    EXPECT_EQ(profile.audioMode, StreamAudioMode::system) << index;
    EXPECT_FALSE(profile.muteLocalAudio) << index;
    EXPECT_EQ(profile.videoCodec, StreamVideoCodec::h264) << index;
    EXPECT_EQ(profile.encoderMode, StreamEncoderMode::hardwarePreferred) << index;
    EXPECT_EQ(profile.displayConfiguration, StreamDisplayConfiguration::keepCurrent) << index;
    EXPECT_EQ(profile.displayRefreshPolicy, StreamDisplayRefreshPolicy::keepCurrent) << index;
    EXPECT_EQ(profile.encoderTuning, StreamEncoderTuning::automatic) << index;
    EXPECT_EQ(profile.audioLayout, StreamAudioLayout::automatic) << index;
    EXPECT_EQ(profile.audioOutputDeviceID, std::nullopt) << index;
    EXPECT_EQ(profile.microphoneID, std::nullopt) << index;
    EXPECT_EQ(profile.mouseMode, StreamMouseMode::desktopAbsolute) << index;
    EXPECT_EQ(profile.touchControlMode, StreamTouchControlMode::automatic) << index;
    EXPECT_EQ(profile.videoFECPercentage, 0) << index;
  }
}

// HDR alone would force HEVC, but the emulator switch wins and gives H.264 in SDR. It also drops
// the stored encryption and sets its own size, rate and bitrate, while remote input is still taken
// from the controls.
TEST(SelectedProfile, TheEmulatorSwitchGivesTheEmulatorProfile) {
  auto controls = displaySource();
  controls.hdr = true;
  controls.remoteInput = true;
  controls.localMediaEncryption = "encrypted";
  controls.emulator = true;
  const auto profile = selectedProfile(controls);
  EXPECT_EQ(profile.width, 1280);
  EXPECT_EQ(profile.height, 720);
  EXPECT_EQ(profile.fps, 30);
  EXPECT_EQ(profile.bitrateMbps, 6);
  EXPECT_EQ(profile.videoCodec, StreamVideoCodec::h264);
  EXPECT_EQ(profile.dynamicRange, StreamDynamicRange::sdr);
  EXPECT_EQ(profile.encryptedMedia, std::nullopt);
  EXPECT_TRUE(profile.remoteInputEnabled);
}

}  // namespace
}  // namespace zyl::host
