// What a cast decides on its own: the profile rules in their order, the
// owner check, the token and the request body.
#include "stream-host/service/cast_rules.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {
namespace {

using platform::Json;

class CastRules : public testing::Test {
 protected:
  // The rule texts are translated and the chosen language outlives a single test. Each test
  // therefore starts in English, and the destructor returns to automatic even after the test that
  // switches to Indonesian.
  CastRules() { HostLocalization::select(HostLanguagePreference::english); }
  ~CastRules() override { HostLocalization::select(HostLanguagePreference::automatic); }
};

// An H.264 profile at 60 fps whose other fields keep their defaults. The tests rely on such a
// profile passing until they change a field, which the plain 4:2:0 row confirms.
StreamProfile stream(std::int64_t width, std::int64_t height, std::int64_t sourceWidth, std::int64_t sourceHeight) {
  StreamProfile profile;
  profile.width = width;
  profile.height = height;
  profile.fps = 60;
  profile.videoCodec = StreamVideoCodec::h264;
  profile.source.nativeWidth = sourceWidth;
  profile.source.nativeHeight = sourceHeight;
  return profile;
}

// "" when the profile passes, else "<code> <text>".
std::string verdict(const StreamProfile& profile, bool h264444 = true, bool upscaler = true,
                    int* asked = nullptr) {
  // The test supplies both answers, so the encoder and GPU of the machine running it have no say.
  // The two questions share one counter, so `asked` is the total for both. The lambdas refer to
  // the arguments of this call and are used only within it.
  const CastProfileSupport support{[&](StreamEncoderMode, StreamColorRange) {
                                     if (asked) ++*asked;
                                     return h264444;
                                   },
                                   [&] {
                                     if (asked) ++*asked;
                                     return upscaler;
                                   }};
  const auto failure = castProfileFailure(profile, support);
  return failure ? std::to_string(failure->error().code) + " " + failure->error().description : "";
}

// castProfileFailure reports one failure, so the order of its rules is visible to the user. A
// change in that order changes the code and text for a profile that breaks several of them.
TEST_F(CastRules, TheFirstBrokenProfileRuleDecides) {
  using Adjust = std::function<void(StreamProfile&)>;
  const auto hdr = [](StreamProfile& p) { p.dynamicRange = StreamDynamicRange::hdr; };
  const auto full = [](StreamProfile& p) { p.colorRange = StreamColorRange::full; };
  const auto chroma444 = [](StreamProfile& p) { p.chromaSampling = StreamChromaSampling::yuv444; };
  // The value named metalFXSpatial is the one the rule texts call the FFmpeg upscaler.
  const auto upscale = [](StreamProfile& p) { p.scalingProcessor = StreamScalingProcessor::metalFXSpatial; };
  struct Case {
    const char* name;
    StreamProfile base;
    std::vector<Adjust> adjust;
    bool h264444;
    bool upscaler;
    std::string expected;
  };
  // 2560×1440 is 4/3 of 1920×1080 in both directions and has the same shape, so the upscaler's
  // size rules pass and leave the decision to another rule.
  const StreamProfile hd = stream(2560, 1440, 1920, 1080);
  // The two flags are the answers for H.264 4:4:4 and for the upscaler. An output of 2560×1080
  // from 1920×1080 breaks both size rules, and 18 wins because the height did not grow. 3840×2160
  // from 1920×1200 is larger both ways but 16:9 against 16:10, hence 19. An unknown source of 0×0
  // also gives 19: any output is larger than it, and cross-multiplying the sides would give 0 on
  // both sides, so a missing size has to be refused in its own right.
  const Case cases[] = {
      {"plain 4:2:0", hd, {}, false, false, ""},
      {"HDR with full range before anything else", hd, {hdr, full, chroma444, upscale}, false, false,
       "12 Full range is not available with HDR yet"},
      {"4:4:4 with HEVC", hd, {chroma444, [](StreamProfile& p) { p.videoCodec = StreamVideoCodec::hevc; }}, true, true,
       "13 4:4:4 is available only with H.264 SDR"},
      {"4:4:4 with HDR", hd, {chroma444, hdr}, true, true, "13 4:4:4 is available only with H.264 SDR"},
      {"4:4:4 the encoder cannot make", hd, {chroma444}, false, true,
       "14 The FFmpeg encoder did not produce H.264 4:4:4"},
      {"4:4:4 with the upscaler", hd, {chroma444, upscale}, true, true,
       "16 FFmpeg upscaler and 4:4:4 cannot be used together yet"},
      {"4:4:4 confirmed", hd, {chroma444}, true, false, ""},
      {"upscaler with HDR", hd, {upscale, hdr}, true, true, "15 FFmpeg upscaler is not available with HDR yet"},
      {"upscaler with adaptive resolution", hd, {upscale, [](StreamProfile& p) { p.adaptiveResolution = true; }},
       true, true, "17 FFmpeg upscaler cannot be used with adaptive resolution yet"},
      {"upscaler 1920×1080 to 2560×1440", hd, {upscale}, false, true, ""},
      {"upscaler to the source's size", stream(1920, 1080, 1920, 1080), {upscale}, true, true,
       "18 FFmpeg upscaler requires an output larger than the source"},
      {"upscaler wider only", stream(2560, 1080, 1920, 1080), {upscale}, true, true,
       "18 FFmpeg upscaler requires an output larger than the source"},
      {"upscaler 1920×1200 to 3840×2160", stream(3840, 2160, 1920, 1200), {upscale}, true, true,
       "19 FFmpeg upscaler requires matching source and output aspect ratios"},
      {"upscaler without a known source size", stream(3840, 2160, 0, 0), {upscale}, true, true,
       "19 FFmpeg upscaler requires matching source and output aspect ratios"},
      {"upscaler this computer cannot make", hd, {upscale}, true, false,
       "20 This GPU does not support the FFmpeg upscaler"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamProfile profile = c.base;
    for (const auto& step : c.adjust) step(profile);
    EXPECT_EQ(verdict(profile, c.h264444, c.upscaler), c.expected);
  }
}

TEST_F(CastRules, SupportIsAskedOnlyWhenItsRuleIsReached) {
  // HDR with full range already fails at code 12. The later 4:4:4 rule would need the encoder's
  // answer, but a profile refused earlier must not cost that question, so the count stays at 0.
  StreamProfile profile = stream(2560, 1440, 1920, 1080);
  profile.dynamicRange = StreamDynamicRange::hdr;
  profile.colorRange = StreamColorRange::full;
  profile.chromaSampling = StreamChromaSampling::yuv444;
  int asked = 0;
  EXPECT_EQ(verdict(profile, true, true, &asked).substr(0, 2), "12");
  EXPECT_EQ(asked, 0);
}

TEST_F(CastRules, TheRuleTextsFollowTheInterfaceLanguage) {
  // Source and output have the same size, which breaks rule 18. The code stays the same in
  // Indonesian and only the text changes.
  StreamProfile profile = stream(1920, 1080, 1920, 1080);
  profile.scalingProcessor = StreamScalingProcessor::metalFXSpatial;
  HostLocalization::select(HostLanguagePreference::indonesian);
  EXPECT_EQ(verdict(profile), "18 Upscaler FFmpeg memerlukan output yang lebih besar dari sumber");
}

TEST_F(CastRules, OnlyAnotherClientStreamingOrStartingWithoutTakeoverRefuses) {
  struct Case {
    const char* status;
    bool takeover;
    std::optional<std::string> busyHost;
  };
  // No busy host means the cast may go on; an empty one means it is refused without a usable name,
  // because activeHost is missing or is not text. A refusal needs the state "starting" or
  // "streaming", and an owner id that is non-empty text and differs from "host-me". A status that
  // is not an object or can't be parsed refuses nothing.
  const Case cases[] = {
      {R"({"state":"starting","activeClientId":"other","activeHost":"Kitchen"})", false, "Kitchen"},
      {R"({"state":"streaming","activeClientId":"other","activeHost":"Kitchen"})", false, "Kitchen"},
      {R"({"state":"streaming","activeClientId":"other"})", false, ""},
      {R"({"state":"streaming","activeClientId":"other","activeHost":7})", false, ""},
      {R"({"state":"streaming","activeClientId":"other","activeHost":"Kitchen"})", true, std::nullopt},
      {R"({"state":"streaming","activeClientId":"host-me","activeHost":"Me"})", false, std::nullopt},
      {R"({"state":"streaming","activeClientId":""})", false, std::nullopt},
      {R"({"state":"streaming","activeClientId":5})", false, std::nullopt},
      {R"({"state":"ready","activeClientId":"other"})", false, std::nullopt},
      {R"(["streaming"])", false, std::nullopt},
      {"not json", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string text = c.status;
    // The status goes in as raw bytes, so parsing it, and coping with text that is not JSON, is
    // the function's own work.
    const auto refusal = castOwnerRefusal(platform::Bytes(text.begin(), text.end()), "host-me", c.takeover);
    ASSERT_EQ(refusal.has_value(), c.busyHost.has_value());
    if (refusal) {
      EXPECT_EQ(*refusal, HostServiceError::receiverBusy(*c.busyHost));
    }
  }
}

TEST_F(CastRules, OnlyProtocolVersionTwoOfOurTelevisionAppIsCompatible) {
  const auto info = [](std::string product, std::int64_t version) {
    TVInfo info;
    info.product = std::move(product);
    info.protocolVersion = version;
    return info;
  };
  // The version must equal 2, so the newer 3 is refused as well, and the product name must match
  // in full: "ZYL Stream" is not enough.
  EXPECT_TRUE(castCompatible(info("ZYL Stream TV", 2)));
  EXPECT_FALSE(castCompatible(info("ZYL Stream TV", 3)));
  EXPECT_FALSE(castCompatible(info("ZYL Stream", 2)));
}

TEST_F(CastRules, TokensZeroAndOneBecomeOne) {
  // 0 is raised to 1 and so gives the same token as 1 itself. Larger values, up to the largest
  // 64-bit one, pass through unchanged.
  EXPECT_EQ(castToken(0), 1u);
  EXPECT_EQ(castToken(1), 1u);
  EXPECT_EQ(castToken(2), 2u);
  EXPECT_EQ(castToken(UINT64_MAX), UINT64_MAX);
}

TEST_F(CastRules, TheBodyHasItsSixteenMembers) {
  StreamProfile profile = stream(2560, 1440, 1920, 1080);
  profile.fps = 120;
  profile.scalingMode = StreamScalingMode::pixelPerfect;
  profile.mouseMode = StreamMouseMode::gameRawRelative;
  profile.dynamicRange = StreamDynamicRange::hdr;
  // The token is the largest unsigned 64-bit value. It travels as decimal text, because a JSON
  // reader that keeps numbers as doubles holds only 53 bits exactly and would alter it.
  const Json body = castRequestBody(
      profile, {"192.168.1.5", "host-me", "Studio", true, 18'446'744'073'709'551'615ull, true});
  // The port and the platform come from the function, since the test sets neither. The dynamic
  // range is reduced to a true or false `hdr`, and the touch mode the test left at its default is
  // sent as "auto". The codec and the scaling processor are not part of the body.
  EXPECT_EQ(body, (Json{{"hostAddress", "192.168.1.5"}, {"port", 48300},
                        {"scalingMode", "pixelPerfect"}, {"mouseMode", "gameRawRelative"},
                        {"clientId", "host-me"},         {"hostName", "Studio"},
                        {"touchControlMode", "auto"},    {"gamepadAvailable", true},
                        {"hostPlatform", "linux"},       {"transportToken", "18446744073709551615"},
                        {"width", 2560},                 {"height", 1440},
                        {"fps", 120},                    {"hdr", true},
                        {"colorRange", "limited"},       {"requestTakeover", true}}));
  EXPECT_EQ(body.size(), 16u);

  // These four modes are sent under their own names, unlike the default one, which the body above
  // sends as "auto".
  const std::pair<StreamTouchControlMode, const char*> touches[] = {
      {StreamTouchControlMode::directTouch, "directTouch"}, {StreamTouchControlMode::gamepad, "gamepad"},
      {StreamTouchControlMode::touchpad, "touchpad"}, {StreamTouchControlMode::hidden, "hidden"}};
  for (const auto& [mode, word] : touches) {
    profile.touchControlMode = mode;
    // An empty request is enough here, because this member depends on the profile alone.
    EXPECT_EQ(castRequestBody(profile, {}).at("touchControlMode"), word);
  }
  // The full body above had a limited range and a raw relative mouse, so these lines cover the
  // other value of both fields.
  profile.colorRange = StreamColorRange::full;
  profile.mouseMode = StreamMouseMode::desktopAbsolute;
  EXPECT_EQ(castRequestBody(profile, {}).at("colorRange"), "full");
  EXPECT_EQ(castRequestBody(profile, {}).at("mouseMode"), "desktopAbsolute");
}

// Asks the real check, where `verdict` gives its own answers, so this test depends on what the
// machine running it can provide.
TEST_F(CastRules, TheUpscalerStandInCanBeMadeHere) { EXPECT_TRUE(spatialUpscalerAvailable()); }

}  // namespace
}  // namespace zyl::host
