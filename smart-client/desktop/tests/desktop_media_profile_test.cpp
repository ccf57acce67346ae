/*
 * Exercises media profiles from three sides: reading them from JSON, judging which sizes, rates,
 * modes and codecs go together, and matching a profile to a source or stepping it down to
 * ceilings. Building one from plain values checks nothing, so the tests can make bad profiles and
 * ask valid() about them. The JSON constructor refuses bad ranges with a wire failure, while the
 * nlohmann conversion lets them through and leaves valid() to the caller. The search order of
 * fitted() is observed through the predicate handed to it.
 */
#include "smart-client/desktop/desktop_media_profile.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "smart-client/desktop/desktop_wire.hpp"

namespace {

using zyl::platform::Json;
using zyl::smart::DesktopMediaProfile;
namespace wire = zyl::smart::DesktopWire;

DesktopMediaProfile profile(std::int64_t width, std::int64_t height, std::int64_t fps, std::int64_t mbps,
                            const char* mode, const char* codec) {
  return DesktopMediaProfile(width, height, fps, mbps, mode, codec);
}

TEST(DesktopMediaProfile, JsonInitialiserTakesExactlyValidProfiles) {
  const Json good{{"width", 1920}, {"height", 1080}, {"fps", 60}, {"bitrateMbps", 20}, {"fpsMode", "normal"},
                  {"codec", "h264"}};
  EXPECT_EQ(DesktopMediaProfile(good), profile(1920, 1080, 60, 20, "normal", "h264"));
  EXPECT_EQ(DesktopMediaProfile(good).json(), good);
  const auto edit = [&good](const char* key, Json value) {
    Json object = good;
    object[key] = std::move(value);
    return object;
  };
  // One field differs from the good profile in each entry, so a refusal has a single cause. The
  // hdr entry adds a seventh key, and width 2560, 61 FPS and "uncapped" are refused here beside
  // the codec h264.
  const Json refused[] = {
      edit("hdr", false), edit("bitrateMbps", 2), edit("fps", 23),  edit("width", 3841),   edit("width", "1920"),
      edit("fpsMode", ""), edit("codec", "vp9"),  edit("fps", 61),  edit("width", 2560),   edit("fpsMode", "uncapped"),
  };
  // The braces matter: as a statement, DesktopMediaProfile(object) would declare a variable called
  // object instead of building a profile from the JSON.
  for (const auto& object : refused) EXPECT_THROW(DesktopMediaProfile{object}, wire::Failure) << object;
  Json missing = good;
  missing.erase("codec");
  EXPECT_THROW(DesktopMediaProfile{missing}, wire::Failure);
}

TEST(DesktopMediaProfile, NlohmannConversionChecksTypesOnly) {
  const Json out_of_range{{"width", 1}, {"height", 1}, {"fps", 1}, {"bitrateMbps", 1}, {"fpsMode", "x"},
                          {"codec", "y"}, {"extra", true}};
  const auto read = out_of_range.get<DesktopMediaProfile>();
  EXPECT_EQ(read, profile(1, 1, 1, 1, "x", "y"));
  EXPECT_FALSE(read.valid());
  Json wrongType = out_of_range;
  // nlohmann's own integer conversion would cut 60.5 down to 60, so the type_error shows that the
  // profile's conversion checks the number's type itself.
  wrongType["fps"] = 60.5;
  EXPECT_THROW(wrongType.get<DesktopMediaProfile>(), Json::type_error);
  wrongType.erase("fps");
  EXPECT_THROW(wrongType.get<DesktopMediaProfile>(), Json::out_of_range);
}

TEST(DesktopMediaProfile, Validity) {
  struct Case {
    DesktopMediaProfile p;
    bool valid;
  };
  // The rows pair near neighbours. Portrait passes like landscape; 240 FPS passes as "uncapped"
  // with av1 or auto, yet 144 fails as "normal" with the same codecs, where 120 passes. "uncapped"
  // fails with h264 and hevc even at 60 FPS. 100 Mbps passes and 101 does not.
  const Case cases[] = {
      {profile(1920, 1080, 60, 20, "normal", "h264"), true},
      {profile(1080, 1920, 60, 20, "normal", "h264"), true},
      {profile(2560, 1440, 60, 20, "normal", "h264"), false},
      {profile(1920, 1080, 61, 20, "normal", "h264"), false},
      {profile(1920, 1080, 60, 20, "uncapped", "h264"), false},
      {profile(1920, 1080, 60, 20, "uncapped", "hevc"), false},
      {profile(1920, 1080, 240, 20, "uncapped", "av1"), true},
      {profile(1920, 1080, 240, 20, "uncapped", "auto"), true},
      {profile(1920, 1080, 144, 20, "normal", "av1"), false},
      {profile(1920, 1080, 144, 20, "normal", "auto"), false},
      {profile(3840, 2160, 120, 100, "normal", "hevc"), true},
      {profile(1920, 1080, 120, 20, "normal", "av1"), true},
      {profile(1920, 1080, 120, 20, "normal", "auto"), true},
      {profile(1920, 1080, 60, 101, "normal", "auto"), false},
      {profile(1920, 1080, 23, 20, "normal", "auto"), false},
      {profile(1920, 1080, 60, 20, "Normal", "auto"), false},
      {profile(-1920, 1080, 60, 20, "normal", "auto"), false},
  };
  // The failure message adds mode and codec because summary() leaves both out.
  for (const auto& c : cases) EXPECT_EQ(c.p.valid(), c.valid) << c.p.summary() << " " << c.p.fpsMode << " " << c.p.codec;
}

TEST(DesktopMediaProfile, AdmittedOnASource) {
  EXPECT_FALSE(profile(1920, 1080, 90, 20, "normal", "av1").admitted(3840, 2160, 120));
  EXPECT_FALSE(profile(1920, 1080, 90, 20, "uncapped", "av1").admitted(3840, 2160, 240));
  EXPECT_TRUE(profile(1920, 1080, 120, 20, "normal", "hevc").admitted(1920, 1080, 120));
  // The source must reach the profile's rate: 120 FPS is admitted at 120 but not at 100. The next
  // check does the same for size, with a source two pixels too narrow.
  EXPECT_FALSE(profile(1920, 1080, 120, 20, "normal", "hevc").admitted(1920, 1080, 100));
  EXPECT_FALSE(profile(1920, 1080, 60, 20, "normal", "hevc").admitted(1918, 1080, 60));
  EXPECT_TRUE(profile(1920, 1080, 60, 20, "normal", "auto").admitted(1920, 1080, 60));
  // The source is large enough here; the profile fails because 2560 x 1440 with h264 is not valid
  // in itself.
  EXPECT_FALSE(profile(2560, 1440, 60, 20, "normal", "h264").admitted(3840, 2160, 60));
}

// The arguments are ceilings for width, height, rate and bitrate, then a predicate that may turn a
// candidate down. In the 1600 x 900 case the smaller bitrate is 15 of 15 and 40, and halving the
// rate from 60 to 30 gives 7.5, cut to 7.
TEST(DesktopMediaProfile, FittedStepsDownWithinTheCeilings) {
  const auto any = [](const DesktopMediaProfile&) { return true; };
  EXPECT_EQ(profile(2560, 1440, 120, 50, "normal", "hevc").fitted(1920, 1080, 60, 30, any),
            profile(1920, 1080, 60, 20, "normal", "hevc"));
  // A size off the ladder keeps the smaller of the two bitrate ceilings, scaled by rate.
  EXPECT_EQ(profile(1600, 900, 60, 15, "normal", "av1").fitted(3840, 2160, 30, 40, any),
            profile(1600, 900, 30, 7, "normal", "av1"));
  EXPECT_EQ(profile(1920, 1080, 60, 20, "normal", "h264").fitted(1920, 1080, 60, 2, any), std::nullopt);
  EXPECT_EQ(profile(1920, 1080, 60, 20, "normal", "h264").fitted(1920, 1080, 23, 20, any), std::nullopt);
  EXPECT_EQ(profile(1920, 1080, 60, 20, "normal", "h264").fitted(1920, 1080, 60, 20,
                                                               [](const DesktopMediaProfile&) { return false; }),
            std::nullopt);
  // An invalid starting profile gives nothing, although 1920 x 1080 with h264 would fit under
  // these ceilings.
  EXPECT_EQ(profile(2560, 1440, 60, 20, "normal", "h264").fitted(1920, 1080, 60, 20, any), std::nullopt);
}

TEST(DesktopMediaProfile, FittedOffersTheScaledSizeFirstAndOnlyValidProfiles) {
  std::vector<std::string> seen;
  // Refusing each candidate keeps fitted() searching, so the list records the order in which it
  // offers them.
  const auto recording = [&seen](const DesktopMediaProfile& candidate) {
    EXPECT_TRUE(candidate.valid()) << candidate.summary();
    seen.push_back(std::to_string(candidate.width) + "x" + std::to_string(candidate.height) + "@" +
                   std::to_string(candidate.fps));
    return false;
  };
  // 1920 x 1200 shrinks by the smaller of 1280/1920 and 720/1200, which is 0.6, giving 1152 x 720.
  // Ladder sizes follow at the same rate, and only then does the rate drop to 50 and the sizes
  // start again.
  EXPECT_EQ(profile(1920, 1200, 60, 20, "normal", "hevc").fitted(1280, 720, 60, 100, recording), std::nullopt);
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 4),
            (std::vector<std::string>{"1152x720@60", "1280x720@60", "854x480@60", "640x360@60"}));
  EXPECT_EQ(seen[4], "1152x720@50");

  // An uncapped profile is offered at its own rate first.
  seen.clear();
  profile(1920, 1080, 240, 20, "uncapped", "av1").fitted(1920, 1080, 1000, 100, recording);
  EXPECT_EQ(seen.front(), "1920x1080@240");
}

TEST(DesktopMediaProfile, SummaryAndLadder) {
  EXPECT_EQ(profile(1920, 1080, 60, 20, "normal", "h264").summary(), "1920 x 1080 \xc2\xb7 60 FPS \xc2\xb7 20 Mbps \xc2\xb7 SDR");
  EXPECT_EQ(profile(1280, 720, 30, 12, "uncapped", "av1").summary(), "1280 x 720 \xc2\xb7 30 FPS \xc2\xb7 12 Mbps \xc2\xb7 SDR");
  // The ladder runs from the largest size down to the smallest.
  EXPECT_EQ(DesktopMediaProfile::sizes().front().width, 3840);
  EXPECT_EQ(DesktopMediaProfile::sizes().back().height, 360);
}

}  // namespace
