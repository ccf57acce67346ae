#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "stream-core/protocol/apple_host_error.hpp"
#include "stream-core/protocol/device_codec_profile.hpp"
#include "stream-core/protocol/host_encoder_response.hpp"
#include "stream-core/protocol/ios_native_profile.hpp"
#include "stream-core/protocol/ios_receiver_evidence.hpp"
#include "stream-core/protocol/receiver_streaming_settings.hpp"

namespace zyl::core {
namespace {

using platform::Json;

ZYLDeviceCodecProfile lowLatency1080p60() { return ZYLDeviceCodecProfile::standard(); }

TEST(DeviceCodecProfile, StandardIsTheProbesStartingProfile) {
  EXPECT_EQ(ZYLDeviceCodecProfile::standard(),
            (ZYLDeviceCodecProfile{1920, 1080, 60, 8, 20'000'000, true, false, false, 0, true}));
  // The readers start from zero, not from the standard profile.
  EXPECT_EQ(ZYLDeviceCodecProfile{}, (ZYLDeviceCodecProfile{0, 0, 0, 0, 0, false, false, false, 0, false}));
}

TEST(DeviceCodecProfile, NativeFormClampsEachIntegerFrom64Bits) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* label;
    ZYLDeviceCodecProfile profile;
    ZYLCodecProfile native;
  } cases[] = {
      {"standard", ZYLDeviceCodecProfile::standard(), {1920, 1080, 60, 8, 20'000'000, 1, 0, 0}},
      {"width -1", {-1, 1080, 60, 8, 1, false, true, true, 3, false}, {0, 1080, 60, 8, 1, 0, 1, 1}},
      {"bitrate 5,000,000,000", {1, 1, 1, 10, 5'000'000'000, false, false, false, 0, true},
       {1, 1, 1, 10, 4'294'967'295u, 0, 0, 0}},
      {"2^32 and the extremes", {4'294'967'296, kMin, kMax, 4'294'967'295, kMin, true, true, false, 0, true},
       {4'294'967'295u, 0, 4'294'967'295u, 4'294'967'295u, 0, 1, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const ZYLCodecProfile native = c.profile.native();
    EXPECT_EQ(native.width, c.native.width);
    EXPECT_EQ(native.height, c.native.height);
    EXPECT_EQ(native.fps, c.native.fps);
    EXPECT_EQ(native.bitDepth, c.native.bitDepth);
    EXPECT_EQ(native.bitrate, c.native.bitrate);
    EXPECT_EQ(native.lowLatency, c.native.lowLatency);
    EXPECT_EQ(native.hdr, c.native.hdr);
    EXPECT_EQ(native.chroma444, c.native.chroma444);
  }
}

TEST(DeviceCodecProfile, SameMediaWeighsTheBitrateSameDecodeMediaDoesNot) {
  using Edit = std::function<void(ZYLDeviceCodecProfile&)>;
  struct Case {
    const char* label;
    Edit edit;
    bool sameMedia;
    bool sameDecodeMedia;
  } cases[] = {
      {"equal", [](auto&) {}, true, true},
      {"bitrate", [](auto& p) { p.bitrate = 5'000'000; }, false, true},
      {"low latency", [](auto& p) { p.lowLatency = false; }, true, true},
      {"frame delay and speed", [](auto& p) { p.maximumFrameDelayCount = 2, p.prioritizeEncodingSpeed = false; }, true,
       true},
      {"width", [](auto& p) { p.width = 1280; }, false, false},
      {"height", [](auto& p) { p.height = 720; }, false, false},
      {"fps", [](auto& p) { p.fps = 30; }, false, false},
      {"bit depth", [](auto& p) { p.bitDepth = 10; }, false, false},
      {"HDR", [](auto& p) { p.hdr = true; }, false, false},
      {"4:4:4", [](auto& p) { p.chroma444 = true; }, false, false},
  };
  const auto base = ZYLDeviceCodecProfile::standard();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto other = base;
    c.edit(other);
    EXPECT_EQ(base.sameMedia(other), c.sameMedia);
    EXPECT_EQ(other.sameMedia(base), c.sameMedia);
    EXPECT_EQ(base.sameDecodeMedia(other), c.sameDecodeMedia);
  }
}

TEST(DeviceCodecResult, SummaryNamesTheRealBackend) {
  const auto standard = ZYLDeviceCodecProfile::standard();
  const auto summary = [&](std::uint32_t codec, const char* operation, const char* support) {
    return ZYLDeviceCodecResult{codec, operation, support, "", standard, {}, std::nullopt}.summary();
  };
  EXPECT_EQ(summary(3, "Encode", "Supported"),
            "Encode \u00B7 HEVC / H.265 \u00B7 FFmpeg \u00B7 1920 \u00D7 1080 \u00B7 60 FPS \u00B7 8-bit \u00B7 Supported");
  EXPECT_NE(summary(5, "Decode", "Supported").find(" \u00B7 Invalid codec \u00B7 "), std::string::npos);
  EXPECT_TRUE(summary(2, "Decode", "supported").ends_with(" \u00B7 Unsupported"));
  EXPECT_TRUE(summary(4, "Decode", "Supported ").ends_with(" \u00B7 Unsupported"));
  EXPECT_EQ(summary(4, "Decode", "Supported").substr(0, 16), "Decode \u00B7 AV1 \u00B7");
}

TEST(AppleHostError, TextIsTheFormProbeReasonsQuote) {
  const struct {
    ZYLAppleHostError error;
    const char* text;
  } cases[] = {
      {ZYLAppleHostError::encoderUnavailable(-12907), "encoderUnavailable(-12907)"},
      {ZYLAppleHostError::encoderPropertyUnavailable("AverageBitRate", -12900),
       "encoderPropertyUnavailable(\"AverageBitRate\", -12900)"},
      {ZYLAppleHostError::receiverUnavailable(), "receiverUnavailable"},
      {ZYLAppleHostError::invalidCapability(), "invalidCapability"},
      {ZYLAppleHostError::invalidSessionControl(), "invalidSessionControl"},
      {ZYLAppleHostError::mediaUnavailable(), "mediaUnavailable"},
      {ZYLAppleHostError::streamStopped(), "streamStopped"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text);
  EXPECT_EQ(ZYLAppleHostError::encoderUnavailable(-1), ZYLAppleHostError::encoderUnavailable(-1));
  EXPECT_NE(ZYLAppleHostError::encoderUnavailable(-1), ZYLAppleHostError::encoderUnavailable(-2));
  EXPECT_NE(ZYLAppleHostError::encoderPropertyUnavailable("A", 1), ZYLAppleHostError::encoderPropertyUnavailable("B", 1));
  EXPECT_NE(ZYLAppleHostError::mediaUnavailable(), ZYLAppleHostError::streamStopped());
  EXPECT_STREQ(ZYLAppleHostError::mediaUnavailable().what(), "media_unavailable");
}

TEST(HostEncoderResponse, RawValuesAndCases) {
  const auto all = ZYLHostEncoderResponse::allCases();
  ASSERT_EQ(all.size(), 4u);
  for (int raw = 0; raw < 4; ++raw) {
    const auto response = ZYLHostEncoderResponse::fromRawValue(raw);
    ASSERT_TRUE(response) << raw;
    EXPECT_EQ(response->rawValue(), raw);
    EXPECT_EQ(response->value(), all[static_cast<std::size_t>(raw)]);
  }
  EXPECT_EQ(all[0], ZYLHostEncoderResponse::lowestLatency);
  EXPECT_EQ(all[3], ZYLHostEncoderResponse::smoothest);
  for (int raw : {-1, 4, 100}) EXPECT_FALSE(ZYLHostEncoderResponse::fromRawValue(raw)) << raw;
}

TEST(HostEncoderResponse, ProfileVectors) {
  using R = ZYLHostEncoderResponse;
  struct Case {
    R response;
    std::int64_t width, height, fps;
    std::int64_t bitrate;
    bool lowLatency;
  } cases[] = {
      {R::balanced, 1280, 720, 60, 14'000'000, false},
      {R::balanced, 1920, 1080, 60, 24'000'000, false},
      {R::balanced, 1920, 1080, 120, 35'000'000, false},
      {R::capped, 1280, 720, 24, 7'000'000, false},
      {R::capped, 1280, 1080, 30, 12'000'000, false},
      {R::smoothest, 1280, 720, std::numeric_limits<std::int64_t>::max(), 35'000'000, false},
      {R::lowestLatency, 2560, 1440, 60, 24'000'000, false},
      {R::lowestLatency, 1920, 1080, 60, 24'000'000, true},
      {R::lowestLatency, 1080, 1920, 60, 24'000'000, true},
      {R::lowestLatency, 0, 720, 60, 14'000'000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.response.rawValue() << " " << c.width << "x" << c.height << "@" << c.fps);
    const auto profile = c.response.profile(c.width, c.height, c.fps);
    EXPECT_EQ(profile, (ZYLDeviceCodecProfile{c.width, c.height, c.fps, 8, c.bitrate, c.lowLatency, false, false,
                                              c.response.rawValue(), c.response.rawValue() <= 1}));
  }
}

TEST(IOSNativeProfile, ProductAllowedTable) {
  using C = ZYLVideoEncoderCodec;
  const auto with = [](std::int64_t w, std::int64_t h, std::int64_t fps) {
    auto p = ZYLDeviceCodecProfile::standard();
    p.width = w, p.height = h, p.fps = fps;
    return p;
  };
  const auto edited = [](std::function<void(ZYLDeviceCodecProfile&)> edit) {
    auto p = ZYLDeviceCodecProfile::standard();
    edit(p);
    return p;
  };
  const struct {
    const char* label;
    C codec;
    ZYLDeviceCodecProfile profile;
    bool allowed;
  } cases[] = {
      {"H.264 1920 x 1080 at 60", C::h264, with(1920, 1080, 60), true},
      {"H.264 portrait 1080 x 1920 at 60", C::h264, with(1080, 1920, 60), true},
      {"H.264 1920 x 1080 at 61", C::h264, with(1920, 1080, 61), false},
      {"H.264 2560 x 1440 at 30", C::h264, with(2560, 1440, 30), false},
      {"HEVC 1920 x 1080 at 61", C::hevc, with(1920, 1080, 61), true},
      {"HEVC 3840 x 2160 at 120", C::hevc, with(3840, 2160, 120), true},
      {"HEVC portrait 2160 x 3840 at 120", C::hevc, with(2160, 3840, 120), true},
      {"HEVC 3840 x 2160 at 121", C::hevc, with(3840, 2160, 121), false},
      {"HEVC 4096 x 2160 at 30", C::hevc, with(4096, 2160, 30), false},
      {"HEVC 10-bit", C::hevc, edited([](auto& p) { p.bitDepth = 10; }), false},
      {"HEVC 10-bit HDR", C::hevc, edited([](auto& p) { p.bitDepth = 10, p.hdr = true; }), false},
      {"H.264 HDR at 8 bits", C::h264, edited([](auto& p) { p.hdr = true; }), false},
      {"HEVC 4:4:4", C::hevc, edited([](auto& p) { p.chroma444 = true; }), false},
      {"bit depth 9", C::hevc, edited([](auto& p) { p.bitDepth = 9; }), false},
      {"bitrate 1", C::h264, edited([](auto& p) { p.bitrate = 1; }), true},
      {"bitrate 0", C::h264, edited([](auto& p) { p.bitrate = 0; }), false},
      {"bitrate 100,000,000", C::hevc, edited([](auto& p) { p.bitrate = 100'000'000; }), true},
      {"bitrate 100,000,001", C::hevc, edited([](auto& p) { p.bitrate = 100'000'001; }), false},
      {"bitrate 2^32 + 1000 (no wrap)", C::hevc, edited([](auto& p) { p.bitrate = 4'294'968'296; }), false},
      {"width 0", C::h264, with(0, 1080, 60), false},
      {"fps 0", C::h264, with(1920, 1080, 0), false},
      {"width 2^32 + 640 (no wrap)", C::hevc, with(4'294'967'936, 360, 30), false},
  };
  for (const auto& c : cases) EXPECT_EQ(ZYLIOSNativeProfile::productAllowed(c.codec, c.profile), c.allowed) << c.label;
}

ZYLIOSNativeProfile validProfile() {
  ZYLIOSNativeProfile profile;
  profile.codec = ZYLVideoEncoderCodec::h264;
  profile.profile = lowLatency1080p60();
  profile.decoderProfile = lowLatency1080p60();
  profile.encoderGeneration = "enc-1";
  profile.decoderGeneration = "dec-1";
  return profile;
}

TEST(IOSNativeProfile, ValidityTable) {
  using Edit = std::function<void(ZYLIOSNativeProfile&)>;
  const auto size = [](ZYLIOSNativeProfile& p, std::int64_t w, std::int64_t h, std::int64_t fps) {
    p.profile.width = p.decoderProfile.width = w;
    p.profile.height = p.decoderProfile.height = h;
    p.profile.fps = p.decoderProfile.fps = fps;
  };
  struct Case {
    const char* label;
    Edit edit;
    bool valid;
  } cases[] = {
      {"the base profile", [](auto&) {}, true},
      {"all three properties once",
       [](auto& p) {
         p.encoderUnavailableProperties = {"DataRateLimits", "MaxFrameDelayCount",
                                           "PrioritizeEncodingSpeedOverQuality"};
       },
       true},
      {"a property twice", [](auto& p) { p.encoderUnavailableProperties = {"DataRateLimits", "DataRateLimits"}; },
       false},
      {"a fourth entry",
       [](auto& p) {
         p.encoderUnavailableProperties = {"DataRateLimits", "MaxFrameDelayCount",
                                           "PrioritizeEncodingSpeedOverQuality", "DataRateLimits"};
       },
       false},
      {"an unknown property", [](auto& p) { p.encoderUnavailableProperties = {"AverageBitRate"}; }, false},
      {"low latency with a frame delay", [](auto& p) { p.profile.maximumFrameDelayCount = 1; }, false},
      {"low latency without speed first", [](auto& p) { p.profile.prioritizeEncodingSpeed = false; }, false},
      {"frame delay 3 without low latency",
       [](auto& p) {
         p.profile.lowLatency = false;
         p.profile.maximumFrameDelayCount = 3;
         p.profile.prioritizeEncodingSpeed = false;
       },
       true},
      {"frame delay 4 without low latency",
       [](auto& p) {
         p.profile.lowLatency = false;
         p.profile.maximumFrameDelayCount = 4;
       },
       false},
      {"decoder differs in bitrate and low latency",
       [](auto& p) {
         p.decoderProfile.bitrate = 5'000'000;
         p.decoderProfile.lowLatency = false;
       },
       true},
      {"decoder differs in fps", [](auto& p) { p.decoderProfile.fps = 30; }, false},
      {"decoder not in decode form", [](auto& p) { p.decoderProfile.maximumFrameDelayCount = 1; }, false},
      {"decoder without speed first", [](auto& p) { p.decoderProfile.prioritizeEncodingSpeed = false; }, false},
      {"H.264 portrait 1080 x 1920 at 60", [&](auto& p) { size(p, 1080, 1920, 60); }, true},
      {"H.264 1920 x 1080 at 61", [&](auto& p) { size(p, 1920, 1080, 61); }, false},
      {"H.264 2560 x 1440", [&](auto& p) { size(p, 2560, 1440, 60); }, false},
      {"HEVC 3840 x 2160 at 120",
       [&](auto& p) {
         p.codec = ZYLVideoEncoderCodec::hevc;
         size(p, 3840, 2160, 120);
       },
       true},
      {"HEVC 3840 x 2160 at 121",
       [&](auto& p) {
         p.codec = ZYLVideoEncoderCodec::hevc;
         size(p, 3840, 2160, 121);
       },
       false},
      {"10-bit", [](auto& p) { p.profile.bitDepth = p.decoderProfile.bitDepth = 10; }, false},
      {"HDR", [](auto& p) { p.profile.hdr = p.decoderProfile.hdr = true; }, false},
      {"4:4:4", [](auto& p) { p.profile.chroma444 = p.decoderProfile.chroma444 = true; }, false},
      {"bitrate 0", [](auto& p) { p.profile.bitrate = 0; }, false},
      {"bitrate above 100 Mbit/s", [](auto& p) { p.profile.bitrate = 100'000'001; }, false},
      {"width 0", [&](auto& p) { size(p, 0, 1080, 60); }, false},
      {"empty encoder generation", [](auto& p) { p.encoderGeneration.clear(); }, false},
      {"decoder generation of 4096 bytes", [](auto& p) { p.decoderGeneration = std::string(4096, 'g'); }, true},
      {"decoder generation of 4097 bytes", [](auto& p) { p.decoderGeneration = std::string(4097, 'g'); }, false},
      {"generation not UTF-8", [](auto& p) { p.encoderGeneration = "\xff"; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto profile = validProfile();
    c.edit(profile);
    EXPECT_EQ(profile.valid(), c.valid);
  }
}

TEST(IOSNativeProfile, MatchesOnlyTheHelloOfItsOwnProfile) {
  const auto profile = validProfile();
  const ZYLHello::Fields base{1920, 1080, 60, 2, 2, false, false, true, false};
  using Edit = std::function<void(ZYLHello::Fields&)>;
  const struct {
    const char* label;
    Edit edit;
    bool matches;
  } cases[] = {
      {"the profile itself", [](auto&) {}, true},
      {"no audio", [](auto& f) { f.audioChannels = 0; }, true},
      {"5.1 audio", [](auto& f) { f.audioChannels = 6; }, false},
      {"HEVC", [](auto& f) { f.codec = 3; }, false},
      {"another width", [](auto& f) { f.width = 1280; }, false},
      {"another rate", [](auto& f) { f.framesPerSecond = 30; }, false},
      {"4:4:4", [](auto& f) { f.chroma444 = true; }, false},
      {"HDR", [](auto& f) { f.hdr = true; }, false},
      {"without the shared host flag", [](auto& f) { f.androidHost = false; }, false},
      {"extended gamepad", [](auto& f) { f.androidHost = false, f.extendedGamepad = true; }, false},
  };
  for (const auto& c : cases) {
    auto fields = base;
    c.edit(fields);
    EXPECT_EQ(profile.matches(ZYLHello(fields)), c.matches) << c.label;
  }
  auto hevc = profile;
  hevc.codec = ZYLVideoEncoderCodec::hevc;
  auto fields = base;
  fields.codec = 3;
  EXPECT_TRUE(hevc.matches(ZYLHello(fields)));
}

TEST(IOSNativeProfile, JsonFormHasTheSixMembers) {
  auto profile = validProfile();
  profile.codec = ZYLVideoEncoderCodec::hevc;
  profile.encoderUnavailableProperties = {"DataRateLimits"};
  const Json expectedProfile{{"width", 1920},       {"height", 1080},
                             {"fps", 60},           {"bitDepth", 8},
                             {"bitrate", 20000000}, {"lowLatency", true},
                             {"hdr", false},        {"chroma444", false},
                             {"maximumFrameDelayCount", 0}, {"prioritizeEncodingSpeed", true}};
  EXPECT_EQ(profile.json(), (Json{{"codec", "hevc"},
                                  {"profile", expectedProfile},
                                  {"decoderProfile", expectedProfile},
                                  {"encoderGeneration", "enc-1"},
                                  {"decoderGeneration", "dec-1"},
                                  {"encoderUnavailableProperties", {"DataRateLimits"}}}));
  EXPECT_EQ(validProfile().json()["encoderUnavailableProperties"], Json::array());

  profile.decoderGeneration = "\xc3";
  EXPECT_EQ(profile.json(), Json::object());
}

TEST(IOSNativeProfile, StrictReaderTable) {
  auto hevc = validProfile();
  hevc.codec = ZYLVideoEncoderCodec::hevc;
  hevc.encoderUnavailableProperties = {"MaxFrameDelayCount"};
  EXPECT_EQ(ZYLIOSNativeProfile::parse(hevc.json()), hevc);
  EXPECT_EQ(ZYLIOSNativeProfile::parse(validProfile().json()), validProfile());

  const std::vector<std::pair<const char*, std::function<void(Json&)>>> refused{
      {"seventh member", [](Json& j) { j["extra"] = 1; }},
      {"no decoder profile", [](Json& j) { j.erase("decoderProfile"); }},
      {"profile without speed flag", [](Json& j) { j["profile"].erase("prioritizeEncodingSpeed"); }},
      {"profile with an eleventh member", [](Json& j) { j["profile"]["extra"] = true; }},
      {"codec av1", [](Json& j) { j["codec"] = "av1"; }},
      {"codec as a number", [](Json& j) { j["codec"] = 2; }},
      {"width as text", [](Json& j) { j["profile"]["width"] = "1920"; }},
      {"flag as a number", [](Json& j) { j["profile"]["hdr"] = 0; }},
      {"generation as a number", [](Json& j) { j["encoderGeneration"] = 1; }},
      {"properties not a list", [](Json& j) { j["encoderUnavailableProperties"] = "DataRateLimits"; }},
      {"unknown property", [](Json& j) { j["encoderUnavailableProperties"] = {"Other"}; }},
      {"invalid: decoder fps differs", [](Json& j) { j["decoderProfile"]["fps"] = 30; }},
      {"invalid: empty generation", [](Json& j) { j["decoderGeneration"] = ""; }},
  };
  for (const auto& [name, edit] : refused) {
    Json value = validProfile().json();
    edit(value);
    EXPECT_FALSE(ZYLIOSNativeProfile::parse(value)) << name;
  }
  EXPECT_FALSE(ZYLIOSNativeProfile::parse(Json::array()));
}

ZYLDeviceCodecResult decodeRow(std::uint32_t codec = 2) {
  return {codec, "Decode", "Supported", "decoded", lowLatency1080p60().decoderProfile(), {}, std::nullopt};
}

Json validEvidenceJson() {
  ZYLIOSReceiverEvidence evidence;
  evidence.generation = "gen-7";
  evidence.rows = {decodeRow(2), decodeRow(3), decodeRow(4)};
  evidence.rows[1].support = "Unsupported";
  evidence.selectedCodec = "h264";
  return evidence.json();
}

TEST(IOSReceiverEvidence, ReadsValidEvidenceBack) {
  const auto parsed = ZYLIOSReceiverEvidence::parse(validEvidenceJson());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->version, 1);
  EXPECT_EQ(parsed->generation, "gen-7");
  EXPECT_EQ(parsed->selectedCodec, "h264");
  ASSERT_EQ(parsed->rows.size(), 3u);
  EXPECT_EQ(parsed->rows[0], decodeRow(2));
  EXPECT_EQ(parsed->rows[1].support, "Unsupported");
  EXPECT_EQ(parsed->json(), validEvidenceJson());
}

TEST(IOSReceiverEvidence, StrictReaderTable) {
  using Edit = std::function<void(Json&)>;
  const auto manyRows = [](std::size_t count) {
    return [count](Json& e) { e["rows"] = Json::array(); for (std::size_t i = 0; i < count; ++i) e["rows"].push_back(decodeRow().json()); };
  };
  struct Case {
    const char* label;
    Edit edit;
    bool accepted;
  } cases[] = {
      {"no rows", [](Json& e) { e["rows"] = Json::array(); }, true},
      {"4096 rows", manyRows(4096), true},
      {"4097 rows", manyRows(4097), false},
      {"selected codec auto", [](Json& e) { e["selectedCodec"] = "auto"; }, true},
      {"selected codec vp9", [](Json& e) { e["selectedCodec"] = "vp9"; }, false},
      {"selected codec H264", [](Json& e) { e["selectedCodec"] = "H264"; }, false},
      {"version 2", [](Json& e) { e["version"] = 2; }, false},
      {"version 1.0", [](Json& e) { e["version"] = 1.0; }, false},
      {"version as text", [](Json& e) { e["version"] = "1"; }, false},
      {"a fifth member", [](Json& e) { e["extra"] = 1; }, false},
      {"no selected codec", [](Json& e) { e.erase("selectedCodec"); }, false},
      {"empty generation", [](Json& e) { e["generation"] = ""; }, false},
      {"generation of 4096 bytes", [](Json& e) { e["generation"] = std::string(4096, 'g'); }, true},
      {"generation of 4097 bytes", [](Json& e) { e["generation"] = std::string(4097, 'g'); }, false},
      {"rows not a list", [](Json& e) { e["rows"] = Json::object(); }, false},
      {"an Encode row", [](Json& e) { e["rows"][0]["operation"] = "Encode"; }, false},
      {"a row of codec 1", [](Json& e) { e["rows"][0]["codec"] = 1; }, false},
      {"a row of codec 5", [](Json& e) { e["rows"][0]["codec"] = 5; }, false},
      {"a row of codec -2", [](Json& e) { e["rows"][0]["codec"] = -2; }, false},
      {"support in lower case", [](Json& e) { e["rows"][0]["support"] = "supported"; }, false},
      {"a row with an unavailable property",
       [](Json& e) { e["rows"][0]["unavailableEncoderProperties"] = {"DataRateLimits"}; }, false},
      {"a row with rtpH264High", [](Json& e) { e["rows"][0]["rtpH264High"] = true; }, false},
      {"a row without reason", [](Json& e) { e["rows"][0].erase("reason"); }, false},
      {"reason of 1024 bytes", [](Json& e) { e["rows"][0]["reason"] = std::string(1024, 'r'); }, true},
      {"reason of 1025 bytes", [](Json& e) { e["rows"][0]["reason"] = std::string(1025, 'r'); }, false},
      {"profile with an eleventh member", [](Json& e) { e["rows"][0]["profile"]["extra"] = 1; }, false},
      {"profile without prioritizeEncodingSpeed",
       [](Json& e) { e["rows"][0]["profile"].erase("prioritizeEncodingSpeed"); }, false},
      {"profile width as text", [](Json& e) { e["rows"][0]["profile"]["width"] = "1920"; }, false},
      {"profile flag as number", [](Json& e) { e["rows"][0]["profile"]["hdr"] = 0; }, false},
      {"re-serialised above 4 MiB",
       [](Json& e) {
         e["rows"] = Json::array();
         for (int i = 0; i < 4096; ++i) {
           auto row = decodeRow().json();
           row["reason"] = std::string(1024, 'r');
           e["rows"].push_back(row);
         }
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto evidence = validEvidenceJson();
    c.edit(evidence);
    EXPECT_EQ(ZYLIOSReceiverEvidence::parse(evidence).has_value(), c.accepted);
  }
  EXPECT_FALSE(ZYLIOSReceiverEvidence::parse(std::nullopt));
  EXPECT_FALSE(ZYLIOSReceiverEvidence::parse(Json::array()));
  EXPECT_FALSE(ZYLIOSReceiverEvidence::parse(Json("evidence")));
}

TEST(DeviceCodecRecords, ResultJsonKeepsTheOptionalFlagOnlyWhenPresent) {
  auto row = decodeRow(3);
  EXPECT_FALSE(row.json().contains("rtpH264High"));
  EXPECT_EQ(ZYLDeviceCodecResult::fromJson(row.json()), row);
  row.rtpH264High = false;
  row.unavailableEncoderProperties = {"DataRateLimits"};
  EXPECT_EQ(row.json()["rtpH264High"], false);
  EXPECT_EQ(ZYLDeviceCodecResult::fromJson(row.json()), row);
  auto tooLargeCodec = row.json();
  tooLargeCodec["codec"] = 4'294'967'296;
  EXPECT_FALSE(ZYLDeviceCodecResult::fromJson(tooLargeCodec));
}

TEST(ReceiverStreamingSettings, JsonAndMediaPreference) {
  ZYLReceiverStreamingSettings settings{1280, 720, 60, 25, false, true, "hevc", false, true, 6,
                                        true, false, true, true, false, "balanced"};
  EXPECT_EQ(settings.json(), (Json{{"width", 1280},
                                   {"height", 720},
                                   {"fps", 60},
                                   {"bitrate", 25},
                                   {"automaticBitrate", false},
                                   {"automaticResolution", true},
                                   {"codec", "hevc"},
                                   {"hdr", false},
                                   {"stretch", true},
                                   {"audioChannels", 6},
                                   {"playAudioOnPc", true},
                                   {"touchscreenTrackpad", false},
                                   {"desktopMouse", true},
                                   {"unlockFps", true},
                                   {"fullRange", false},
                                   {"framePacing", "balanced"}}));
  EXPECT_EQ(settings.mediaPreference().words, (std::array<std::uint32_t, 8>{0, 1280, 720, 60, 3, 1, 25, 0}));

  settings.automaticResolution = false;
  settings.automaticBitrate = true;
  settings.codec = "AV1";
  settings.width = -5;
  settings.height = 5'000'000'000;
  EXPECT_EQ(settings.mediaPreference().words,
            (std::array<std::uint32_t, 8>{1, 0, 4'294'967'295u, 60, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace zyl::core
