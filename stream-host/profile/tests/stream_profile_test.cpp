#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/profile/stream_dimensions.hpp"
#include "stream-host/profile/stream_enumerations.hpp"
#include "stream-host/profile/stream_profile.hpp"

namespace zyl::host {
namespace {

using platform::Json;

// A profile as the application sends it, without any optional key.
Json minimalProfile() {
  return Json::parse(R"({
    "width": 1920, "height": 1080, "fps": 60, "bitrateMbps": 20, "showCursor": true,
    "audioVolume": 0.8, "audioMuted": false, "remoteInputEnabled": true,
    "source": {"mode": 0, "displayID": 1, "title": "Built-in Display", "nativeWidth": 2560, "nativeHeight": 1600},
    "scalingMode": 0, "scalingProcessor": 0, "chromaSampling": 0, "colorRange": 0, "videoFECPercentage": 20,
    "audioMode": 0, "muteLocalAudio": false, "videoCodec": 3, "dynamicRange": 0, "encoderMode": 0,
    "displayConfiguration": 0, "displayRefreshPolicy": 0, "restoreDisplayAfterStreaming": true,
    "encoderTuning": 1, "adaptiveResolution": true, "audioLayout": 2, "mouseMode": 0, "touchControlMode": 0
  })");
}

TEST(StreamProfileJson, MinimalProfileLeavesOptionalsUnsetAndOut) {
  const auto profile = minimalProfile().get<StreamProfile>();
  EXPECT_EQ(profile.width, 1920);
  EXPECT_EQ(profile.videoCodec, StreamVideoCodec::hevc);
  EXPECT_EQ(profile.audioLayout, StreamAudioLayout::stereo);
  EXPECT_EQ(profile.encoderTuning, StreamEncoderTuning::lowestLatency);
  EXPECT_FLOAT_EQ(profile.audioVolume, 0.8f);
  EXPECT_EQ(profile.source.title, "Built-in Display");
  // Unset: the stream is sealed and carries audio.
  EXPECT_FALSE(profile.encryptedMedia);
  EXPECT_FALSE(profile.desktopAudioAllowed);
  EXPECT_FALSE(profile.audioOutputDeviceID);
  EXPECT_FALSE(profile.microphoneID);

  const Json encoded = profile;
  EXPECT_EQ(encoded, minimalProfile());  // same keys, same values, none added
  EXPECT_EQ(encoded.get<StreamProfile>(), profile);
}

TEST(StreamProfileJson, RoundTripsEveryField) {
  StreamProfile profile = minimalProfile().get<StreamProfile>();
  profile.encryptedMedia = false;
  profile.desktopAudioAllowed = true;
  profile.audioOutputDeviceID = 4294967295u;
  profile.microphoneID = "BuiltInMic";
  profile.source = StreamSourceDescriptor{StreamSourceMode::region, 7, 4242, "org.example.App",
                                          StreamRegion{10, -20, 800, 600}, "Region", 3840, 2160};
  profile.scalingMode = StreamScalingMode::pixelPerfect;
  profile.scalingProcessor = StreamScalingProcessor::metalFXSpatial;
  profile.chromaSampling = StreamChromaSampling::yuv444;
  profile.colorRange = StreamColorRange::full;
  profile.audioMode = StreamAudioMode::mixed;
  profile.videoCodec = StreamVideoCodec::automatic;
  profile.dynamicRange = StreamDynamicRange::hdr;
  profile.encoderMode = StreamEncoderMode::softwareOnly;
  profile.displayConfiguration = StreamDisplayConfiguration::matchStream;
  profile.displayRefreshPolicy = StreamDisplayRefreshPolicy::matchStreamFPS;
  profile.audioLayout = StreamAudioLayout::surround71;
  profile.mouseMode = StreamMouseMode::gameRawRelative;
  profile.touchControlMode = StreamTouchControlMode::hidden;

  const Json encoded = profile;
  EXPECT_EQ(encoded["encryptedMedia"], false);
  EXPECT_EQ(encoded["videoCodec"], 0);
  EXPECT_EQ(encoded["audioLayout"], 8);
  EXPECT_EQ(encoded["source"]["region"], Json::parse(R"({"x": 10, "y": -20, "width": 800, "height": 600})"));
  EXPECT_EQ(encoded.get<StreamProfile>(), profile);
  EXPECT_EQ(platform::parseJson(encoded.dump()).get<StreamProfile>(), profile);
}

TEST(StreamProfileJson, NullOptionalsAndUnknownKeysAreIgnored) {
  Json json = minimalProfile();
  json["encryptedMedia"] = nullptr;
  json["microphoneID"] = nullptr;
  json["source"]["region"] = nullptr;
  json["futureOption"] = "anything";
  const auto profile = json.get<StreamProfile>();
  EXPECT_FALSE(profile.encryptedMedia);
  EXPECT_FALSE(profile.microphoneID);
  EXPECT_FALSE(profile.source.region);
}

TEST(StreamProfileJson, BadProfilesFailWhole) {
  struct Row {
    const char* name;
    const char* pointer;
    Json value;
  };
  const Row rows[] = {
      {"video codec 1", "/videoCodec", 1},
      {"video codec 4", "/videoCodec", 4},
      {"audio layout 1", "/audioLayout", 1},
      {"dynamic range 2", "/dynamicRange", 2},
      {"touch control mode -1", "/touchControlMode", -1},
      {"codec as text", "/videoCodec", "3"},
      {"width as text", "/width", "1920"},
      {"width 1.5", "/width", 1.5},
      {"width true", "/width", true},
      {"width above 64 bits", "/width", Json(18446744073709551615ull)},
      {"width null", "/width", nullptr},
      {"show cursor 1", "/showCursor", 1},
      {"volume as text", "/audioVolume", "0.5"},
      {"volume beyond a float", "/audioVolume", 1e300},
      {"sealing as text", "/encryptedMedia", "false"},
      {"output device -1", "/audioOutputDeviceID", -1},
      {"output device 2^32", "/audioOutputDeviceID", Json(4294967296ll)},
      {"microphone as number", "/microphoneID", 5},
      {"source as list", "/source", Json::array()},
      {"source mode 6", "/source/mode", 6},
      {"display 2^32", "/source/displayID", Json(4294967296ll)},
      {"source title null", "/source/title", nullptr},
      {"region without height", "/source/region", Json::parse(R"({"x": 0, "y": 0, "width": 2})")},
  };
  for (const Row& row : rows) {
    Json json = minimalProfile();
    json[Json::json_pointer(row.pointer)] = row.value;
    EXPECT_THROW(json.get<StreamProfile>(), platform::JsonError) << row.name;
  }
  for (const char* key : {"width", "touchControlMode", "source", "adaptiveResolution"}) {
    Json json = minimalProfile();
    json.erase(key);
    EXPECT_THROW(json.get<StreamProfile>(), platform::JsonError) << "without " << key;
  }
  EXPECT_THROW(Json::array().get<StreamProfile>(), platform::JsonError);
}

TEST(StreamEnumerations, RawValuesAndCaseOrder) {
  EXPECT_EQ(allCases<StreamVideoCodec>(),
            (std::array{StreamVideoCodec::h264, StreamVideoCodec::hevc, StreamVideoCodec::automatic}));
  static_assert(std::is_same_v<decltype(rawValue(StreamVideoCodec::hevc)), std::uint16_t>);
  EXPECT_EQ(rawValue(StreamVideoCodec::hevc), 3);
  std::vector<std::int64_t> layouts;
  for (const auto layout : allCases<StreamAudioLayout>()) layouts.push_back(rawValue(layout));
  EXPECT_EQ(layouts, (std::vector<std::int64_t>{0, 2, 6, 8}));
  EXPECT_EQ(allCases<StreamSourceMode>().size(), 6u);
  EXPECT_EQ(fromRawValue<StreamAudioLayout>(6), StreamAudioLayout::surround51);
  EXPECT_EQ(fromRawValue<StreamAudioLayout>(1), std::nullopt);
  EXPECT_EQ(fromRawValue<ReceiverConnectionMode>(1), ReceiverConnectionMode::adbEmulator);
  EXPECT_EQ(fromRawValue<StreamDynamicRange>(2), std::nullopt);
}

TEST(StreamEnumerations, TitlesComeFromTheCatalog) {
  HostLocalization::select(HostLanguagePreference::english);
  const std::string english = title(StreamEncoderMode::softwareOnly);
  HostLocalization::select(HostLanguagePreference::indonesian);
  const std::string indonesian = title(StreamEncoderMode::softwareOnly);
  EXPECT_EQ(indonesian, Tr("mac_encoder_software_only"));
  EXPECT_NE(english, indonesian);
  for (const auto mode : allCases<StreamSourceMode>()) EXPECT_NE(title(mode).rfind("mac_", 0), 0u) << rawValue(mode);
  for (const auto tuning : allCases<StreamEncoderTuning>()) EXPECT_NE(title(tuning).rfind("mac_", 0), 0u);
  for (const auto range : allCases<StreamColorRange>()) EXPECT_NE(title(range).rfind("mac_", 0), 0u);
  for (const auto mode : allCases<StreamAudioMode>()) EXPECT_NE(title(mode).rfind("mac_", 0), 0u);
  HostLocalization::select(HostLanguagePreference::automatic);
}

TEST(StreamEnumerations, ChannelCountTable) {
  struct Row {
    StreamAudioLayout layout;
    std::int64_t maximum;
    int expected;
  };
  const Row rows[] = {
      {StreamAudioLayout::surround71, 6, 6}, {StreamAudioLayout::surround71, 8, 8}, {StreamAudioLayout::automatic, 7, 6},
      {StreamAudioLayout::automatic, 9, 8},  {StreamAudioLayout::automatic, 0, 2},  {StreamAudioLayout::surround51, 2, 2},
      {StreamAudioLayout::surround51, 8, 6}, {StreamAudioLayout::stereo, 8, 2},     {StreamAudioLayout::stereo, 2, 2},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(channelCount(row.layout, row.maximum), row.expected) << rawValue(row.layout) << " of " << row.maximum;
  }
}

// ---------------------------------------------------------------- sizes

using Size = std::pair<std::int64_t, std::int64_t>;

Size sizeOf(const StreamDimensions& dimensions) { return {dimensions.width(), dimensions.height()}; }

TEST(StreamDimensions, ClampsAndEvens) {
  struct Row {
    Size in;
    Size out;
  };
  const Row rows[] = {
      {{1279, 719}, {1278, 718}}, {{100, 100}, {320, 180}},   {{5000, 3000}, {3840, 2160}},
      {{3841, 2161}, {3840, 2160}}, {{-5, 0}, {320, 180}},   {{321, 181}, {320, 180}},
  };
  for (const Row& row : rows) EXPECT_EQ(sizeOf(StreamDimensions(row.in.first, row.in.second)), row.out);
}

TEST(StreamDimensions, FitsTheSourceWithoutUpscaling) {
  struct Row {
    Size source;
    Size maximum;
    Size expected;
  };
  const Row rows[] = {
      {{1920, 1200}, {1920, 1080}, {1728, 1080}},
      {{1280, 720}, {3840, 2160}, {1280, 720}},
      {{1000, 100}, {1920, 1080}, {1000, 180}},
      {{0, 1080}, {1920, 1080}, {1920, 1080}},
      {{1920, -1}, {1280, 720}, {1280, 720}},
  };
  for (const Row& row : rows) {
    const StreamDimensions maximum(row.maximum.first, row.maximum.second);
    EXPECT_EQ(sizeOf(fittedDimensions(row.source.first, row.source.second, maximum)), row.expected)
        << row.source.first << "x" << row.source.second;
  }
}

std::vector<Size> ladderOf(std::int64_t width, std::int64_t height) {
  std::vector<Size> sizes;
  for (const auto& step : AdaptiveResolutionController(StreamDimensions(width, height)).resolutionSteps()) {
    sizes.push_back(sizeOf(step));
  }
  return sizes;
}

TEST(AdaptiveResolution, LadderDropsRepeatedSteps) {
  EXPECT_EQ(ladderOf(1920, 1080), (std::vector<Size>{{720, 404}, {960, 540}, {1440, 810}, {1920, 1080}}));
  EXPECT_EQ(ladderOf(640, 360), (std::vector<Size>{{320, 180}, {480, 270}, {640, 360}}));
}

TEST(AdaptiveResolution, StepsDownAndUp) {
  const AdaptiveResolutionController controller(StreamDimensions(1920, 1080));
  EXPECT_EQ(sizeOf(controller.nextLower(StreamDimensions(1920, 1080))), Size(1440, 810));
  EXPECT_EQ(sizeOf(controller.nextLower(StreamDimensions(1440, 810))), Size(960, 540));
  EXPECT_EQ(sizeOf(controller.nextLower(StreamDimensions(720, 404))), Size(720, 404));
  EXPECT_EQ(sizeOf(controller.nextHigher(StreamDimensions(720, 404))), Size(960, 540));
  EXPECT_EQ(sizeOf(controller.nextHigher(StreamDimensions(1440, 810))), Size(1920, 1080));
  EXPECT_EQ(sizeOf(controller.nextHigher(StreamDimensions(1920, 1080))), Size(1920, 1080));
  EXPECT_EQ(controller.current, controller.base);
}

TEST(StreamRegion, ClampedInsideTheDisplay) {
  const DisplayRect display{0, 0, 1920, 1080};
  EXPECT_EQ((StreamRegion{-10, 50, 5000, 1}.clamped(display)), (StreamRegion{0, 50, 1920, 2}));
  EXPECT_EQ((StreamRegion{1919, 0, 100, 100}.clamped(display)), (StreamRegion{1918, 0, 2, 100}));
  EXPECT_EQ((StreamRegion{100, 100, 301, 201}.clamped(display)), (StreamRegion{100, 100, 300, 200}));
  EXPECT_EQ((StreamRegion{5, 5, 10, 10}.clamped(DisplayRect{0, 0, 1, 1})), (StreamRegion{0, 0, 2, 2}));
}

}  // namespace
}  // namespace zyl::host
