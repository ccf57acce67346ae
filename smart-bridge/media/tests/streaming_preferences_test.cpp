/*
 * Drives a streaming preference along its whole path: a JSON record into parse(), the parsed
 * fields with a display size into media_preference(), and those numbers into settings(), whose
 * answers must agree with the C media rules. Refused records, the choice of an automatic size and
 * the bitrate warning have tables of their own. The tests share only the preference() builder, so
 * their order does not matter.
 */
#include "smart-bridge/media/streaming_preferences.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using zyl::platform::Json;
using zyl::player::StreamingPreferences;

// Takes Json rather than typed arguments so that a test can put a wrong type in a member, such as
// the number 2 as codec or true as fps.
Json preference(Json resolution, Json codec, Json fps, Json limit) {
  return Json{{"version", 1}, {"resolution", resolution}, {"codec", codec}, {"fps", fps}, {"bitrateLimitMbps", limit}};
}

TEST(StreamingPreferences, ParseRefusesWhatTheTablesDoNotHold) {
  const auto edit = [](Json value, const char* key, Json member) {
    value[key] = std::move(member);
    return value;
  };
  Json sixth = preference("auto", "auto", 60, 0);
  sixth["hdr"] = false;
  Json fourOnly = preference("auto", "auto", 60, 0);
  fourOnly.erase("codec");
  // Apart from the empty array, each record departs from the accepted auto/auto/60/0 in one point,
  // so a missing throw shows which rule gave way. 60.0 and 1.0 equal whole numbers but are
  // floating point, which alone must refuse them.
  const Json refused[] = {
      preference("auto", "auto", 45, 0),
      preference("auto", "auto", 60, 7),
      preference("auto", "auto", 60.0, 0),
      preference("auto", "auto", 0, 0),
      preference("auto", "auto", 60, 101),
      preference("1366x768", "auto", 60, 0),
      preference("auto", "vp9", 60, 0),
      preference("auto", 2, 60, 0),
      preference("auto", "auto", true, 0),
      edit(preference("auto", "auto", 60, 0), "version", 2),
      edit(preference("auto", "auto", 60, 0), "version", 1.0),
      sixth,
      fourOnly,
      Json::array(),
  };
  for (const auto& value : refused) EXPECT_THROW(StreamingPreferences::parse(value), std::invalid_argument) << value;
  const auto parsed = StreamingPreferences::parse(preference("2560x1440", "hevc", 120, 40));
  EXPECT_EQ(parsed.resolution, "2560x1440");
  EXPECT_EQ(parsed.codec, "hevc");
  EXPECT_EQ(parsed.fps, 120);
  EXPECT_EQ(parsed.bitrateLimitMbps, 40);
}

TEST(StreamingPreferences, AutomaticSizeFitsTheDisplay) {
  const auto automatic = StreamingPreferences::parse(preference("auto", "auto", 60, 0));
  struct Case {
    std::uint32_t displayWidth, displayHeight, width, height;
  };
  // The cap of 1920x1080 does not keep the display's shape: 2560x1600 gives 1920x1080, not
  // 1728x1080. Portrait 768x1366 is turned to landscape, odd sides drop to even ones (1365x767 to
  // 1364x766), and a side of 0 or 1 brings the full 1920x1080.
  const Case cases[] = {
      {2560, 1600, 1920, 1080}, {1366, 768, 1366, 768}, {1, 1, 1920, 1080}, {0, 0, 1920, 1080},
      {768, 1366, 1366, 768},   {1365, 767, 1364, 766}, {1920, 1, 1920, 1080},
  };
  for (const auto& c : cases) {
    const ZYLMediaPreference numbers = automatic.media_preference(c.displayWidth, c.displayHeight);
    EXPECT_EQ(numbers.fixedResolution, 0);
    EXPECT_EQ(numbers.width, c.width) << c.displayWidth << "x" << c.displayHeight;
    EXPECT_EQ(numbers.height, c.height) << c.displayWidth << "x" << c.displayHeight;
  }
}

TEST(StreamingPreferences, NumbersAndSettings) {
  const auto fixed = StreamingPreferences::parse(preference("1280x720", "av1", 30, 10));
  // An explicit size wins over the display: 1280x720 must come back although 3840x2160 is passed.
  const ZYLMediaPreference numbers = fixed.media_preference(3840, 2160);
  EXPECT_EQ(numbers.fixedResolution, 1);
  EXPECT_EQ(numbers.width, 1280u);
  EXPECT_EQ(numbers.height, 720u);
  EXPECT_EQ(numbers.fps, 30u);
  EXPECT_EQ(numbers.codec, 4u);
  EXPECT_EQ(numbers.bitrateMode, 2u);
  EXPECT_EQ(numbers.bitrateLimit, 10u);

  const auto settings = StreamingPreferences::settings(numbers);
  EXPECT_EQ(settings.codec, "av1");
  EXPECT_FALSE(settings.autoBitrate);
  EXPECT_EQ(settings.effective_bitrate(), 10u);
  const ZYLMediaSelection policy = settings.media_policy();
  EXPECT_EQ(policy.codec, 4u);
  EXPECT_EQ(policy.mode, 0u);
  EXPECT_EQ(policy.profile.bitrate, 10'000'000u);
  EXPECT_EQ(policy.profile.bitDepth, 8u);
  EXPECT_EQ(policy.profile.lowLatency, 1);
  EXPECT_TRUE(settings.product_allowed());

  const auto automatic = StreamingPreferences::settings(
      StreamingPreferences::parse(preference("3840x2160", "auto", 120, 0)).media_preference(0, 0));
  EXPECT_TRUE(automatic.autoBitrate);
  EXPECT_EQ(automatic.codec, "auto");
  // No route is given here, so this is the highest bitrate a selection may carry, not a route's
  // automatic one.
  EXPECT_EQ(automatic.effective_bitrate(), 100u);
  EXPECT_TRUE(automatic.product_allowed());

  // H.264 cannot carry 4K: the product rule refuses the preference.
  EXPECT_FALSE(StreamingPreferences::settings(
                   StreamingPreferences::parse(preference("3840x2160", "h264", 60, 0)).media_preference(0, 0))
                   .product_allowed());

  // A field set directly bypasses parse(), so media_preference() has to refuse 45 fps itself.
  StreamingPreferences invalid;
  invalid.fps = 45;
  EXPECT_THROW(invalid.media_preference(0, 0), std::invalid_argument);
}

TEST(StreamingPreferences, BitrateWarning) {
  // True only while the limit lies under every automatic bitrate that the
  // admitted codecs and the three routes give.
  struct Case {
    Json value;
    bool warning;
  };
  // One automatic bitrate at or below the limit silences the warning: 15 is under H.264's two 20s
  // but not its 12. With codec "auto" every admitted codec counts, so 40 gives none because of
  // AV1's 38, although HEVC's lowest is 45.
  const Case cases[] = {
      {preference("1920x1080", "auto", 60, 0), false},   // no limit
      {preference("auto", "hevc", 60, 3), false},        // automatic size
      {preference("1920x1080", "h264", 60, 10), true},   // under 20, 20 and 12
      {preference("1920x1080", "h264", 60, 15), false},  // meets the internet's 12
      {preference("1920x1080", "av1", 60, 5), true},     // under 15, 13 and 6
      {preference("1920x1080", "av1", 60, 10), false},   // meets the internet's 6
      {preference("3840x2160", "auto", 120, 30), true},  // under HEVC's 90/75/45 and AV1's 80/60/38
      {preference("3840x2160", "auto", 120, 40), false}, // meets AV1's 38
      {preference("3840x2160", "h264", 60, 5), false},   // nothing admitted, nothing checked
  };
  for (const auto& c : cases)
    EXPECT_EQ(StreamingPreferences::parse(c.value).bitrate_below_standard(), c.warning) << c.value;
}

}  // namespace
