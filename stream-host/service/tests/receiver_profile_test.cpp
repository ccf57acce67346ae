#include "stream-host/service/receiver_profile.hpp"

#include <gtest/gtest.h>

#include "stream-host/service/host_service.hpp"

namespace zyl::host {
namespace {

TEST(WireHostName, FoldsToPrintableASCII) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Jos\u00e9\u2019s Mac \u2014 Pro", "Jose's Mac - Pro"},
      {"\u2018Studio\u2019 \u2013 B", "'Studio' - B"},
      {"  Ruang\t\t tamu   kecil \n", "Ruang tamu kecil"},
      {"\uff2c\uff49\uff4e\uff55\uff58 PC", "Linux PC"},
      {"\U0001F600\U0001F680", "Linux"},
      {"\u6771\u4eac", "Linux"},
      {"", "Linux"},
      {"Caf\u00e9 \U0001F600 Bar", "Cafe Bar"},
      {std::string(200, 'a'), std::string(120, 'a')},
      {std::string(119, 'a') + "  b", std::string(119, 'a') + " "},
  };
  for (const auto& c : cases) EXPECT_EQ(HostService::wireHostName(c.name), c.expected) << c.name;
}

TEST(ReceiverProfile, AnEmulatorGetsALightStreamAndKeepsTheUsersChoices) {
  StreamProfile profile;
  profile.width = 3840;
  profile.height = 2160;
  profile.fps = 120;
  profile.bitrateMbps = 80;
  profile.encryptedMedia = false;
  profile.desktopAudioAllowed = false;
  profile.scalingMode = StreamScalingMode::fill;
  profile.scalingProcessor = StreamScalingProcessor::metalFXSpatial;
  profile.chromaSampling = StreamChromaSampling::yuv444;
  profile.colorRange = StreamColorRange::full;
  profile.videoFECPercentage = 400;
  profile.videoCodec = StreamVideoCodec::hevc;
  profile.dynamicRange = StreamDynamicRange::hdr;
  profile.displayConfiguration = StreamDisplayConfiguration::matchStream;
  profile.displayRefreshPolicy = StreamDisplayRefreshPolicy::matchStreamFPS;
  profile.adaptiveResolution = true;
  profile.audioLayout = StreamAudioLayout::surround71;
  profile.showCursor = true;
  profile.audioVolume = 0.4f;
  profile.remoteInputEnabled = true;
  profile.source.displayID = 7;
  profile.mouseMode = StreamMouseMode::gameRawRelative;

  EXPECT_EQ(prepared(profile, ReceiverConnectionMode::physicalTV), profile);

  StreamProfile expected = profile;
  expected.width = 1280;
  expected.height = 720;
  expected.fps = 30;
  expected.bitrateMbps = 6;
  expected.encryptedMedia.reset();
  expected.desktopAudioAllowed.reset();
  expected.scalingMode = StreamScalingMode::fit;
  expected.scalingProcessor = StreamScalingProcessor::native;
  expected.chromaSampling = StreamChromaSampling::yuv420;
  expected.colorRange = StreamColorRange::limited;
  expected.videoFECPercentage = 255;
  expected.videoCodec = StreamVideoCodec::h264;
  expected.dynamicRange = StreamDynamicRange::sdr;
  expected.displayConfiguration = StreamDisplayConfiguration::keepCurrent;
  expected.displayRefreshPolicy = StreamDisplayRefreshPolicy::keepCurrent;
  expected.adaptiveResolution = false;
  expected.audioLayout = StreamAudioLayout::stereo;
  EXPECT_EQ(prepared(profile, ReceiverConnectionMode::adbEmulator), expected);

  profile.videoFECPercentage = -3;
  EXPECT_EQ(prepared(profile, ReceiverConnectionMode::adbEmulator).videoFECPercentage, 0);
}

TEST(ReceiverProfile, SessionTokensOfAccessCodes) {
  // SHA-256("ABCD") begins e12e115acf4552b2.
  EXPECT_EQ(sessionToken("ABCD"), 0xe12e115acf4552b2u);
  EXPECT_EQ(sessionToken(" abcd\n"), sessionToken("ABCD"));
  EXPECT_EQ(sessionToken("ABC"), 0u);
  EXPECT_EQ(sessionToken("ABCDE"), 0u);
  EXPECT_EQ(sessionToken(""), 0u);
}

}  // namespace
}  // namespace zyl::host
