/*
 * Checks the saved form of the preferences and how streaming preferences are put to the core and
 * its answer read. The checked() tests come in two kinds: RealCore calls it without an argument
 * and depends on the core's own policy, while the others pass a function made by answering(),
 * which returns a fixed reply, so odd replies can be tried one at a time.
 */
#include <gtest/gtest.h>

#include "platform/json.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-player/model/player_preferences.hpp"

namespace zyl::player {
namespace {

using platform::Json;
namespace wire = smart::DesktopWire;

PlayerStreamingPreferences streaming(std::string resolution, std::int64_t fps, std::string codec, std::int64_t limit) {
  PlayerStreamingPreferences value;
  value.resolution = std::move(resolution);
  value.fps = fps;
  value.codec = std::move(codec);
  value.bitrateLimitMbps = limit;
  return value;
}

TEST(PlayerStreamingPreferences, Summary) {
  // A limit of 0 is shown as "Auto", any other with its unit, and the codec appears in capitals
  // although it is stored in lowercase.
  EXPECT_EQ(PlayerStreamingPreferences{}.summary(), "auto \u00B7 60 FPS \u00B7 AUTO \u00B7 Auto");
  EXPECT_EQ(streaming("1920x1080", 120, "hevc", 20).summary(), "1920x1080 \u00B7 120 FPS \u00B7 HEVC \u00B7 20 Mbps");
}

TEST(PlayerStreamingPreferences, RequestDictionary) {
  EXPECT_EQ(PlayerStreamingPreferences{}.json(),
            (Json{{"version", 1}, {"resolution", "auto"}, {"fps", 60}, {"codec", "auto"}, {"bitrateLimitMbps", 0}}));
}

TEST(PlayerPreferences, RoundTripAndDefaults) {
  // Every member differs from its default, so one that to_json or from_json left out would come
  // back as the default and break the equality.
  PlayerPreferences chosen;
  chosen.appearance = "dark";
  chosen.streaming = streaming("2560x1440", 120, "av1", 40);
  chosen.audio = "Surround 5.1";
  chosen.scaling = "Fill";
  chosen.cursor = false;
  chosen.statistics = true;
  chosen.relativeMouse = true;
  EXPECT_EQ(Json(chosen).get<PlayerPreferences>(), chosen);

  const PlayerPreferences fresh;
  EXPECT_EQ(fresh.appearance, "system");
  EXPECT_EQ(fresh.audio, "Stereo 2.0");
  EXPECT_EQ(fresh.scaling, "Fit");
  EXPECT_TRUE(fresh.cursor);
  EXPECT_FALSE(fresh.statistics);
  EXPECT_FALSE(fresh.relativeMouse);
}

TEST(PlayerPreferences, EveryMemberIsRequiredAndStrictlyTyped) {
  // The cases start from the defaults as to_json writes them, so each has exactly one thing wrong,
  // except the last, which is no object at all.
  const Json valid = Json(PlayerPreferences{});
  const auto without = [&](const std::string& key) {
    Json copy = valid;
    copy.erase(key);
    return copy;
  };
  const auto with = [&](const std::string& key, Json value) {
    Json copy = valid;
    copy[key] = std::move(value);
    return copy;
  };
  const auto withStreaming = [&](const std::string& key, Json value) {
    Json copy = valid;
    // A discarded value serves as the sign to remove the key. It can't be confused with a case's
    // own value, since null, numbers and text are not discarded.
    if (value.is_discarded())
      copy["streaming"].erase(key);
    else
      copy["streaming"][key] = std::move(value);
    return copy;
  };
  // Nothing is converted: 1 is not true, "false" is not false and 60.0 is not the integer 60. The
  // streaming cases show that the inner object's errors come out as the same exception type.
  const std::vector<std::pair<std::string, Json>> cases = {
      {"no relativeMouse", without("relativeMouse")},
      {"no appearance", without("appearance")},
      {"no streaming", without("streaming")},
      {"cursor as number", with("cursor", 1)},
      {"statistics as text", with("statistics", "false")},
      {"streaming as text", with("streaming", "auto")},
      {"fps as real", withStreaming("fps", 60.0)},
      {"fps as text", withStreaming("fps", "60")},
      {"no codec", withStreaming("codec", Json(Json::value_t::discarded))},
      {"version as bool", withStreaming("version", true)},
      {"not an object", Json::array()},
  };
  for (const auto& [name, json] : cases) EXPECT_THROW(json.get<PlayerPreferences>(), platform::JsonError) << name;
}

// The real core answers; these use its policy.
TEST(PlayerStreamingPreferencesChecked, RealCore) {
  // "auto" is resolved to 1920x1080 in the profile, but the codec stays "auto".
  const auto automatic = PlayerStreamingPreferences{}.checked();
  EXPECT_EQ(automatic.profile.width, 1920);
  EXPECT_EQ(automatic.profile.height, 1080);
  EXPECT_EQ(automatic.profile.fps, 60);
  EXPECT_EQ(automatic.profile.codec, "auto");
  EXPECT_EQ(automatic.profile.fpsMode, "normal");
  EXPECT_TRUE(automatic.allowed);
  EXPECT_FALSE(automatic.bitrateWarning);

  // A combination the policy does not allow is an ordinary result with allowed false, and the
  // profile is still filled in for the caller.
  const auto beyond = streaming("3840x2160", 120, "h264", 0).checked();
  EXPECT_FALSE(beyond.allowed);
  EXPECT_EQ(beyond.profile.width, 3840);

  // A low limit brings a warning without a refusal; the two flags are independent.
  const auto low = streaming("1920x1080", 60, "auto", 3).checked();
  EXPECT_TRUE(low.allowed);
  EXPECT_TRUE(low.bitrateWarning);
  EXPECT_EQ(low.profile.bitrateMbps, 3);

  PlayerStreamingPreferences refused;
  // Unlike the combination above, a frame rate of 45 is refused by the core itself, which arrives
  // as an exception and gives no result.
  refused.fps = 45;
  EXPECT_THROW(refused.checked(), smart::ZYLSmartError);
}

Json profile(std::int64_t width, std::int64_t height, std::int64_t fps, std::string codec = "hevc") {
  return Json{{"width", width},  {"height", height},      {"fps", fps},
              {"bitrateMbps", 20}, {"fpsMode", "normal"}, {"codec", std::move(codec)}};
}

// Makes a core that gives the same reply to each question. If request is given, it receives what
// was asked; only the pointer is kept, so its target must outlive the returned function.
PlayerStreamingPreferences::Core answering(Json value, Json* request = nullptr) {
  return [value = std::move(value), request](const Json& asked) {
    if (request) *request = asked;
    return value;
  };
}

TEST(PlayerStreamingPreferencesChecked, AsksTheCoreWithTheRequest) {
  Json request;
  PlayerStreamingPreferences{}.checked(answering(Json{{"profile", profile(1920, 1080, 60)}, {"allowed", true}}, &request));
  EXPECT_EQ(request, (Json{{"op", "streaming_preferences"}, {"preference", PlayerStreamingPreferences{}.json()}}));
}

TEST(PlayerStreamingPreferencesChecked, RepliesOfAnotherShapeAreInvalid) {
  std::string longText(129, 'a');
  Json longCodec = profile(1920, 1080, 60);
  longCodec["fpsMode"] = longText;
  // 24 FPS is refused whichever way allowed is set, so the profile is checked by itself. The
  // 3840x2160 h264 profile at 120 FPS is invalid only because the reply calls it allowed; with
  // false it is accepted further down.
  const std::vector<std::pair<std::string, Json>> cases = {
      {"fps 24", Json{{"profile", profile(1920, 1080, 24)}, {"allowed", true}}},
      {"fps 24, not allowed", Json{{"profile", profile(1920, 1080, 24)}, {"allowed", false}}},
      {"allowed out of policy", Json{{"profile", profile(3840, 2160, 120, "h264")}, {"allowed", true}}},
      {"no allowed", Json{{"profile", profile(1920, 1080, 60)}}},
      {"allowed as number", Json{{"profile", profile(1920, 1080, 60)}, {"allowed", 1}}},
      {"profile not object", Json{{"profile", "x"}, {"allowed", true}}},
      {"no width", Json{{"profile", [] { Json p = profile(1920, 1080, 60); p.erase("width"); return p; }()},
                        {"allowed", true}}},
      {"fpsMode of 129 bytes", Json{{"profile", longCodec}, {"allowed", false}}},
      {"not an object", Json::array()},
  };
  for (const auto& [name, reply] : cases) {
    try {
      PlayerStreamingPreferences{}.checked(answering(reply));
      // The expectation sits in the catch block, so without this line a reply that was wrongly
      // accepted would pass unnoticed.
      ADD_FAILURE() << name << " returned";
    } catch (const wire::Failure& failure) {
      EXPECT_EQ(failure, wire::Failure::invalid()) << name;
    }
  }
}

TEST(PlayerStreamingPreferencesChecked, AcceptedReplies) {
  // The same profile that is invalid with allowed true is a proper answer with false, and its
  // values are passed on unchanged.
  const auto outOfPolicy = PlayerStreamingPreferences{}.checked(
      answering(Json{{"profile", profile(3840, 2160, 120, "h264")}, {"allowed", false}, {"bitrateWarning", true}}));
  EXPECT_FALSE(outOfPolicy.allowed);
  EXPECT_TRUE(outOfPolicy.bitrateWarning);
  EXPECT_EQ(outOfPolicy.profile, smart::DesktopMediaProfile(3840, 2160, 120, 20, "normal", "h264"));

  // The warning is lenient where allowed is strict: a missing or mistyped bitrateWarning reads as
  // false instead of making the reply invalid.
  const std::vector<std::pair<std::string, Json>> warnings = {
      {"missing", Json{{"profile", profile(1920, 1080, 60)}, {"allowed", true}}},
      {"as number", Json{{"profile", profile(1920, 1080, 60)}, {"allowed", true}, {"bitrateWarning", 1}}},
      {"as text", Json{{"profile", profile(1920, 1080, 60)}, {"allowed", true}, {"bitrateWarning", "true"}}},
  };
  for (const auto& [name, reply] : warnings)
    EXPECT_FALSE(PlayerStreamingPreferences{}.checked(answering(reply)).bitrateWarning) << name;
}

TEST(PlayerStreamingPreferencesChecked, TheCoresFailurePassesThrough) {
  // The return type is spelled out because a body that only throws would be deduced as void, which
  // does not fit Core.
  const PlayerStreamingPreferences::Core failing = [](const Json&) -> Json {
    throw smart::ZYLSmartError("invalid_request", false, 0);
  };
  // The core's own error must reach the caller as it is, not as the wire::Failure used for
  // malformed replies.
  EXPECT_THROW(PlayerStreamingPreferences{}.checked(failing), smart::ZYLSmartError);
}

}  // namespace
}  // namespace zyl::player
