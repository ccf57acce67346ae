#include "stream-host/service/smart_desktop_profile.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "smart-client/desktop/desktop_wire.hpp"

namespace zyl::host {
namespace {

using platform::Json;

smart::DesktopMediaProfile media(std::int64_t width, std::int64_t height) {
  smart::DesktopMediaProfile profile;
  profile.width = width;
  profile.height = height;
  profile.fps = 60;
  profile.bitrateMbps = 25;
  profile.fpsMode = "normal";
  profile.codec = "h264";
  return profile;
}

StreamProfile passive() {
  StreamProfile profile;
  profile.source.mode = StreamSourceMode::display;
  profile.source.displayID = 1;
  profile.audioLayout = StreamAudioLayout::stereo;
  profile.videoCodec = StreamVideoCodec::automatic;
  profile.encoderMode = StreamEncoderMode::hardwarePreferred;
  profile.encoderTuning = StreamEncoderTuning::quality;
  profile.colorRange = StreamColorRange::full;
  profile.microphoneID = "mic";
  profile.desktopAudioAllowed = false;
  profile.remoteInputEnabled = true;
  return profile;
}

TEST(SmartDesktopProfile, SizesAreRaisedThenEvenAndTheCodecFollowsTheSmartMedia) {
  struct Case {
    std::int64_t width, height;
    std::string codec;
    std::int64_t expectedWidth, expectedHeight;
    StreamVideoCodec expectedCodec;
    std::uint16_t formats;
  };
  const std::vector<Case> cases = {
      {1, 3, "h264", 2, 2, StreamVideoCodec::h264, 2},
      {1921, 1081, "hevc", 1920, 1080, StreamVideoCodec::hevc, 8},
      // The engine is asked for AV1 formats while the host still encodes H.264.
      {1280, 720, "av1", 1280, 720, StreamVideoCodec::h264, 256},
      {1280, 720, "auto", 1280, 720, StreamVideoCodec::h264, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codec + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const StreamProfile profile = smartStreamProfile(passive(), media(c.width, c.height), c.codec);
    EXPECT_EQ(profile.width, c.expectedWidth);
    EXPECT_EQ(profile.height, c.expectedHeight);
    EXPECT_EQ(profile.videoCodec, c.expectedCodec);
    EXPECT_EQ(smartVideoFormatMask(c.codec), c.formats);
  }
}

TEST(SmartDesktopProfile, ThePassiveChoicesStayAndTheSmartPathIsFixed) {
  const StreamProfile profile = smartStreamProfile(passive(), media(1280, 720), "h264");
  EXPECT_EQ(profile.fps, 60);
  EXPECT_EQ(profile.bitrateMbps, 25);
  EXPECT_EQ(profile.colorRange, StreamColorRange::full);  // copied: the media adapter refuses it
  EXPECT_EQ(profile.microphoneID, "mic");
  EXPECT_EQ(profile.source.displayID, 1u);
  EXPECT_EQ(profile.encoderMode, StreamEncoderMode::hardwareOnly);
  EXPECT_EQ(profile.encoderTuning, StreamEncoderTuning::lowestLatency);
  EXPECT_TRUE(profile.desktopAudioAllowed);
  EXPECT_FALSE(profile.remoteInputEnabled);
  EXPECT_FALSE(profile.encryptedMedia.has_value());
  EXPECT_EQ(profile.audioLayout, StreamAudioLayout::stereo);
  EXPECT_EQ(profile.dynamicRange, StreamDynamicRange::sdr);
  EXPECT_EQ(profile.chromaSampling, StreamChromaSampling::yuv420);
  EXPECT_EQ(profile.videoFECPercentage, 20);
}

TEST(SmartDesktopProfile, TheCodecMaskNeedsTheLibraryAndACompatiblePassiveProfile) {
  StreamProfile compatible = passive();
  compatible.colorRange = StreamColorRange::limited;
  struct Case {
    const char* name;
    std::function<void(StreamProfile&)> change;
    std::uint16_t expected;
  };
  const std::vector<Case> cases = {
      {"automatic", [](StreamProfile&) {}, 10},
      {"h264", [](StreamProfile& p) { p.videoCodec = StreamVideoCodec::h264; }, 2},
      {"hevc", [](StreamProfile& p) { p.videoCodec = StreamVideoCodec::hevc; }, 8},
      {"window", [](StreamProfile& p) { p.source.mode = StreamSourceMode::window; }, 0},
      {"upscaler", [](StreamProfile& p) { p.scalingProcessor = StreamScalingProcessor::metalFXSpatial; }, 0},
      {"4:4:4", [](StreamProfile& p) { p.chromaSampling = StreamChromaSampling::yuv444; }, 0},
      {"full range", [](StreamProfile& p) { p.colorRange = StreamColorRange::full; }, 0},
      {"HDR", [](StreamProfile& p) { p.dynamicRange = StreamDynamicRange::hdr; }, 0},
      {"software only", [](StreamProfile& p) { p.encoderMode = StreamEncoderMode::softwareOnly; }, 0},
      {"5.1", [](StreamProfile& p) { p.audioLayout = StreamAudioLayout::surround51; }, 0},
      {"automatic audio", [](StreamProfile& p) { p.audioLayout = StreamAudioLayout::automatic; }, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamProfile profile = compatible;
    c.change(profile);
    EXPECT_EQ(smartCodecMask(true, 0x10A, &profile), c.expected);
  }
  EXPECT_EQ(smartCodecMask(false, 0x10A, &compatible), 0);
  EXPECT_EQ(smartCodecMask(true, 0x10A, nullptr), 0);
  EXPECT_EQ(smartCodecMask(true, 0x100, &compatible), 0);
}

TEST(SmartDesktopProfile, TheLocalConfigurationNamesBothSidesAndTheGrantsRemainingTime) {
  DesktopHostLease lease;
  lease.clientID = std::string(32, 'c');
  lease.peer.id = "player-1";
  lease.peer.fingerprint = std::string(64, 'b');
  lease.peer.address = "192.168.1.30";
  lease.peer.localAddress = "192.168.1.20";
  lease.geometry = DesktopDisplayGeometry{1, 0, 0, 2560, 1440, 109, 0};
  lease.authorization = DesktopEngineAuthorization{};
  lease.authorization->session = std::string(32, '1');
  lease.authorization->generation = std::string(32, '2');
  lease.smartMedia = Json{{"codec", "h264"}};
  SmartLocalInputs inputs{"mac:host", std::string(64, 'a'), Json{{"expiresInMs", 60'000}}, Json{{"formats", 1}}};

  const Json config = smartLocalConfiguration(lease, inputs);
  EXPECT_EQ(config.size(), 17u);
  EXPECT_EQ(config.at("connection_kind"), "local");
  EXPECT_EQ(config.at("role"), "host");
  EXPECT_EQ(config.at("attempt_id"), lease.clientID);
  EXPECT_EQ(config.at("host_native_id"), "mac:host");
  EXPECT_EQ(config.at("player_native_id"), "player-1");
  EXPECT_EQ(config.at("host_fingerprint"), std::string(64, 'a'));
  EXPECT_EQ(config.at("player_fingerprint"), std::string(64, 'b'));
  EXPECT_EQ(config.at("native_session_id"), std::string(32, '1'));
  EXPECT_EQ(config.at("native_authorization_generation"), std::string(32, '2'));
  EXPECT_EQ(config.at("source_generation"), lease.geometry.generation());
  EXPECT_EQ(config.at("local_addresses"), Json::array({"192.168.1.20"}));
  EXPECT_EQ(config.at("peer_addresses"), Json::array({"192.168.1.30"}));
  EXPECT_EQ(config.at("ice_servers"), Json::array());
  EXPECT_EQ(config.at("remaining_ms"), 60'000);
  EXPECT_EQ(config.at("transport_epoch"), 1);
  EXPECT_EQ(config.at("media"), (Json{{"codec", "h264"}}));
  EXPECT_EQ(config.at("video_formats"), (Json{{"formats", 1}}));

  for (const Json& expires : {Json(0), Json(60'001), Json(1.5), Json("1000"), Json()}) {
    SCOPED_TRACE(expires.dump());
    inputs.grant["expiresInMs"] = expires;
    EXPECT_THROW(smartLocalConfiguration(lease, inputs), smart::DesktopWire::Failure);
  }
  inputs.grant["expiresInMs"] = 1;
  EXPECT_EQ(smartLocalConfiguration(lease, inputs).at("remaining_ms"), 1);
}

}  // namespace
}  // namespace zyl::host
