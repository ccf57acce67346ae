/*
 * Checks the saved host settings: their JSON form, the refusals while decoding, and the encoder
 * profile and choices derived from them. Decoding tests start from the valid object made by
 * stored(), alter one or two keys and read the resulting error through failureOf(). The later
 * tests set fields directly, which skips the checks made by decode() and allows combinations that
 * a saved configuration could not hold. Those combinations show how the limits, the offered
 * resolutions and the availability note work together.
 */
#include "stream-ui/presentation/host_configuration.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/presentation/decoding_error.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"

namespace zyl::ui {
namespace {

using Kind = ZYLDecodingError::Kind;
using platform::Json;
using R = ZYLResolution;

// A discarded value is used as the sign to leave the codec key out. Passing nullptr is different:
// it writes the key with a JSON null.
Json stored(Json codec = "Auto") {
  Json json = {{"resolution", "1280 \u00D7 720"}, {"framesPerSecond", 30}, {"audio", "Device audio"},
               {"response", "Balanced"}};
  if (!codec.is_discarded()) json["codec"] = std::move(codec);
  return json;
}

// A successful decode is itself a test failure here and yields no value, so callers must check the
// result before reading it. An exception of another type is not caught and fails the test through
// GoogleTest.
std::optional<ZYLDecodingError> failureOf(const Json& json) {
  try {
    ZYLHostConfiguration::decode(json.dump());
  } catch (const ZYLDecodingError& error) {
    return error;
  }
  ADD_FAILURE() << "decoded: " << json.dump();
  return std::nullopt;
}

// The text is compared whole, so key order, spacing and the unescaped multiplication sign are all
// fixed. Renaming or reordering a key breaks this test even if decoding still works.
TEST(HostConfiguration, DefaultsEncodeFiveKeysAndDecodeBack) {
  const ZYLHostConfiguration defaults;
  EXPECT_EQ(defaults.encoded(),
            "{\"codec\":\"Auto\",\"resolution\":\"1280 \u00D7 720\",\"framesPerSecond\":30,"
            "\"audio\":\"Device audio\",\"response\":\"Balanced\"}");
  EXPECT_EQ(ZYLHostConfiguration::decode(defaults.encoded()), defaults);
  EXPECT_TRUE(defaults.isProductProfileValid());
  EXPECT_FALSE(defaults.codecAvailabilityNote());

  // All five fields move away from their defaults. A field lost in encoding or decoding would come
  // back different or raise an error, where a test with default values could miss it.
  ZYLHostConfiguration changed;
  changed.codec = ZYLVideoCodec::hevc;
  changed.resolution = R::p4K;
  changed.framesPerSecond = 60;
  changed.audio = ZYLHostAudioRoute::muted;
  changed.response = ZYLFramePacing::smoothest;
  EXPECT_EQ(ZYLHostConfiguration::decode(changed.encoded()), changed);
  EXPECT_NE(changed, defaults);
}

// A missing codec and a null codec both mean automatic, but a text that is present must match
// exactly. So "HEVC" decodes, while "hevc" is an error at the codec key and does not fall back to
// automatic.
TEST(HostConfiguration, CodecIsOptional) {
  Json missing = stored(Json(Json::value_t::discarded));
  EXPECT_EQ(ZYLHostConfiguration::decode(missing.dump()).codec, ZYLVideoCodec::automatic);
  EXPECT_EQ(ZYLHostConfiguration::decode(stored(nullptr).dump()).codec, ZYLVideoCodec::automatic);
  EXPECT_EQ(ZYLHostConfiguration::decode(stored("HEVC").dump()).codec, ZYLVideoCodec::hevc);
  const auto lower = failureOf(stored("hevc"));
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->kind(), Kind::dataCorrupted);
  EXPECT_EQ(lower->codingPath(), ZYLCodingPath{"codec"});
}

// Problems with single keys are reported before the check of the combination as a whole. AV1 alone
// fails that check, but AV1 with the audio key missing reports the missing key. The combined check
// names "codec" in its path even when the resolution or the frame rate is the cause.
TEST(HostConfiguration, DecodingRefusesInOrder) {
  struct Case {
    const char* name;
    Json json;
    Kind kind;
    const char* key;
    const char* description;  // null: any
  };
  // The key is assigned after the base object is built, so the new value replaces the valid one
  // and the other keys stay acceptable.
  auto with = [](const char* key, Json value, Json codec = "Auto") {
    Json json = stored(std::move(codec));
    json[key] = std::move(value);
    return json;
  };
  auto without = [](const char* key, Json codec = "Auto") {
    Json json = stored(std::move(codec));
    json.erase(key);
    return json;
  };
  const Case cases[] = {
      {"AV1", stored("AV1"), Kind::dataCorrupted, "codec", "Invalid Host configuration"},
      {"automatic resolution", with("resolution", "Auto"), Kind::dataCorrupted, "codec",
       "Invalid Host configuration"},
      {"0 fps", with("framesPerSecond", 0), Kind::dataCorrupted, "codec", "Invalid Host configuration"},
      {"61 fps", with("framesPerSecond", 61), Kind::dataCorrupted, "codec", "Invalid Host configuration"},
      {"AV1 without audio", without("audio", "AV1"), Kind::keyNotFound, "audio", nullptr},
      {"without resolution", without("resolution"), Kind::keyNotFound, "resolution", nullptr},
      {"response in lower case", with("response", "balanced"), Kind::dataCorrupted, "response", nullptr},
      {"30.5 fps", with("framesPerSecond", 30.5), Kind::typeMismatch, "framesPerSecond", nullptr},
      {"null audio", with("audio", nullptr), Kind::valueNotFound, "audio", nullptr},
      {"not an object", Json::array(), Kind::typeMismatch, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const auto error = failureOf(c.json);
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->kind(), c.kind) << c.name << ": " << error->what();
    // A null key in the table stands for an empty path: the top-level value itself was wrong, not
    // one of its members.
    EXPECT_EQ(error->codingPath(), c.key ? ZYLCodingPath{c.key} : ZYLCodingPath{}) << c.name;
    if (c.description) {
      EXPECT_EQ(error->description(), c.description) << c.name;
    }
  }
  // With 0 and 61 refused above, these two values mark both ends of the accepted range, 1 to 60
  // inclusive.
  for (const int fps : {1, 60}) {
    EXPECT_EQ(ZYLHostConfiguration::decode(with("framesPerSecond", fps).dump()).framesPerSecond, fps);
  }
}

// The bitrate changes with size and rate: 7,000,000 for 1280 by 720 at 30, and 24,000,000 for 1920
// by 1080 at 60. The response sets how many frames may be held back: 0 for lowest latency, 1 for
// balanced and 3 for smoothest.
TEST(HostConfiguration, MediaProfileFollowsTheEncoderResponse) {
  ZYLHostConfiguration configuration;
  const auto standard = configuration.mediaProfile();
  EXPECT_EQ(standard.width, 1280);
  EXPECT_EQ(standard.height, 720);
  EXPECT_EQ(standard.fps, 30);
  EXPECT_EQ(standard.bitDepth, 8);
  EXPECT_EQ(standard.bitrate, 7'000'000);
  EXPECT_FALSE(standard.lowLatency);
  EXPECT_EQ(standard.maximumFrameDelayCount, 1);

  configuration.resolution = R::p1080;
  configuration.framesPerSecond = 60;
  EXPECT_EQ(configuration.mediaProfile().bitrate, 24'000'000);
  configuration.response = ZYLFramePacing::lowestLatency;
  EXPECT_TRUE(configuration.mediaProfile().lowLatency);
  EXPECT_EQ(configuration.mediaProfile().maximumFrameDelayCount, 0);
  configuration.response = ZYLFramePacing::smoothest;
  EXPECT_EQ(configuration.mediaProfile().maximumFrameDelayCount, 3);

  // Automatic has no size of its own, so the profile carries 0 by 0 and the configuration does not
  // count as valid. Callers need a concrete resolution before using the profile.
  configuration.resolution = R::automatic;
  EXPECT_EQ(configuration.mediaProfile().width, 0);
  EXPECT_EQ(configuration.mediaProfile().height, 0);
  EXPECT_FALSE(configuration.isProductProfileValid());
}

TEST(HostConfiguration, EncoderCodecAndAvailability) {
  struct Case {
    ZYLVideoCodec codec;
    std::optional<core::ZYLVideoEncoderCodec> encoder;
    bool available;
  };
  const Case cases[] = {
      {ZYLVideoCodec::automatic, std::nullopt, true},
      {ZYLVideoCodec::h264, core::ZYLVideoEncoderCodec::h264, true},
      {ZYLVideoCodec::hevc, core::ZYLVideoEncoderCodec::hevc, true},
      {ZYLVideoCodec::av1, core::ZYLVideoEncoderCodec::h264, false},
  };
  for (const Case& c : cases) {
    ZYLHostConfiguration configuration;
    configuration.codec = c.codec;
    EXPECT_EQ(configuration.encoderCodec(), c.encoder) << c.codec.rawValue();
    EXPECT_EQ(ZYLHostConfiguration::codecAvailable(c.codec), c.available) << c.codec.rawValue();
  }
}

// GoogleTest builds a new fixture object for each test, so language_ covers exactly one test and
// is destroyed with it.
class HostConfigurationChoices : public ::testing::Test {
 protected:
  static ZYLHostConfiguration configured(ZYLVideoCodec codec, R resolution, std::int64_t fps) {
    ZYLHostConfiguration configuration;
    configuration.codec = codec;
    configuration.resolution = resolution;
    configuration.framesPerSecond = fps;
    return configuration;
  }
  test::ClientLanguage language_;
};

// The allowed list depends on codec and frame rate, whatever resolution is currently set. The
// choices add the current resolution to that list, so a picker can still show a setting that is no
// longer allowed.
TEST_F(HostConfigurationChoices, ResolutionsFollowTheNativeLimits) {
  const std::vector<R> upTo1080{R::p360, R::p480, R::p720, R::p1080};
  const std::vector<R> all = R::manualChoices();

  EXPECT_EQ(configured(ZYLVideoCodec::h264, R::p720, 30).allowedResolutions(), upTo1080);
  const auto large = configured(ZYLVideoCodec::h264, R::p1440, 30);
  EXPECT_EQ(large.allowedResolutions(), upTo1080);
  // H.264 at 30 allows up to 1080p, and the 1440p already set is appended, giving five choices.
  // Being listed does not make it valid, as the next expectation shows.
  EXPECT_EQ(large.resolutionChoices(), (std::vector<R>{R::p360, R::p480, R::p720, R::p1080, R::p1440}));
  EXPECT_FALSE(large.isProductProfileValid());
  language_.store(Json("english"));
  EXPECT_EQ(large.codecAvailabilityNote(), std::optional<std::string>("Unsupported"));
  // The same configuration object answers in the new language, so the note is worded when it is
  // asked for.
  language_.store(Json("indonesian"));
  EXPECT_EQ(large.codecAvailabilityNote(), std::optional<std::string>("Tidak didukung"));

  EXPECT_EQ(configured(ZYLVideoCodec::automatic, R::p720, 60).allowedResolutions(), all);
  EXPECT_EQ(configured(ZYLVideoCodec::hevc, R::p720, 60).allowedResolutions(), all);

  // At 90 frames per second no resolution passes, and the choices shrink to the one already set.
  const auto fast = configured(ZYLVideoCodec::hevc, R::p1080, 90);
  EXPECT_TRUE(fast.allowedResolutions().empty());
  EXPECT_EQ(fast.resolutionChoices(), std::vector<R>{R::p1080});

  const auto av1 = configured(ZYLVideoCodec::av1, R::p720, 30);
  EXPECT_TRUE(av1.allowedResolutions().empty());
  EXPECT_FALSE(av1.isProductProfileValid());

  const auto automatic = configured(ZYLVideoCodec::hevc, R::automatic, 30);
  EXPECT_EQ(automatic.resolutionChoices(), all);  // never automatic itself
}

// The check takes a profile passed in, not the configuration's own size and rate. With an
// automatic codec one passing candidate is enough. From 3840 by 2160 at 60, one more frame per
// second or one more pixel of width is refused.
TEST(HostConfiguration, ProductAllowedTakesAnyProfile) {
  ZYLHostConfiguration configuration;  // automatic: H.264 first, then HEVC
  EXPECT_TRUE(configuration.productAllowed(configuration.mediaProfile(3840, 2160, 60)));
  EXPECT_FALSE(configuration.productAllowed(configuration.mediaProfile(3840, 2160, 61)));
  EXPECT_FALSE(configuration.productAllowed(configuration.mediaProfile(3841, 2160, 60)));
  // Both the HDR flag and the bit depth are raised, so this shows that the pair is refused, not
  // which of the two decides.
  auto hdr = configuration.mediaProfile(1920, 1080, 60);
  hdr.hdr = true;
  hdr.bitDepth = 10;
  EXPECT_FALSE(configuration.productAllowed(hdr));
  configuration.codec = ZYLVideoCodec::h264;
  // The codec matters here: H.264 refuses 1440p, although the automatic choice above accepted a
  // larger picture.
  EXPECT_FALSE(configuration.productAllowed(configuration.mediaProfile(R::p1440)));
  EXPECT_TRUE(configuration.productAllowed(configuration.mediaProfile(1080, 1920, 60)));  // portrait
}

}  // namespace
}  // namespace zyl::ui
