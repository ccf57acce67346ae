/*
 * Checks which codec and profile pairs are offered to a player, given measured encoder rows, the
 * player's request and rules, and a table of what it can decode. Each case passes a single row, so
 * the result shows directly whether that row was admitted and for which codecs. Candidates are
 * flattened into short strings, which puts codec order, encoder, decoder and validation state into
 * one comparison. A second test covers malformed lists and decode tables, which raise errors
 * instead of giving an empty result.
 */
#include "smart-bridge/evidence/media_candidates.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outcome.hpp"
#include "smart-bridge/evidence/codec_profile_json.hpp"
#include "smart-bridge/media/media_rules.hpp"

namespace zyl::video {
namespace {

using platform::Json;
using test::outcome;

ZYLCodecProfile profile(std::uint32_t width, std::uint32_t height, std::uint32_t fps, std::uint32_t mbps,
                        std::uint32_t bitDepth = 8, std::uint8_t lowLatency = 1) {
  // Megabits become bits per second in 32 bits, so values up to 4294 fit and larger ones would
  // wrap.
  return ZYLCodecProfile{width, height, fps, bitDepth, mbps * 1'000'000, lowLatency, 0, 0};
}

// H.264 proven, HEVC listed but unknown, AV1 not listed.
Json row(const ZYLCodecProfile& p) {
  // The three codecs stand for three states: proven, listed without proof, and absent. The
  // expected results below depend on telling the last two apart.
  return Json{{"profile", profile_json(p)},
              {"encoders", Json::array({{{"codec", "h264"}, {"support", "Supported"}},
                                        {{"codec", "hevc"}, {"support", "Unknown"}}})}};
}

// Asks for 1920x1080 at 60 frames and 20 megabits; cases change the codec or the mode and leave
// this profile alone.
ZYLMediaSelection request(std::uint32_t codec = automatic, std::uint32_t mode = normal_mode) {
  return ZYLMediaSelection{codec, mode, profile(1920, 1080, 60, 20), 0};
}

// Any value other than AV1 or HEVC is printed as "h264".
const char* name(std::uint32_t codec) { return codec == av1 ? "av1" : codec == hevc ? "hevc" : "h264"; }

// "codec WxH@fps mode bitrate encoder decoder runtime"
std::vector<std::string> described(const std::vector<ZYLMediaCandidate>& candidates) {
  std::vector<std::string> out;
  for (const auto& c : candidates) {
    const ZYLCodecProfile& p = c.media.profile;
    // For example, "h264 1920x1080@60 m0 20 e2 d2 r0" has mode 0, 20 megabits, encoder 2, decoder
    // 2 and runtime validation 0. The bitrate is divided back to whole megabits.
    out.push_back(std::string(name(c.media.codec)) + " " + std::to_string(p.width) + "x" + std::to_string(p.height) +
                  "@" + std::to_string(p.fps) + " m" + std::to_string(c.media.mode) + " " +
                  std::to_string(p.bitrate / 1'000'000) + " e" + std::to_string(c.encoder) + " d" +
                  std::to_string(c.decoder) + " r" + std::to_string(c.runtimeValidation));
  }
  return out;
}

TEST(MediaCandidates, RowsTheRequestAndRulesAdmit) {
  // The three rule sets differ in one value each: the second one lets the size vary, the third one
  // holds the bitrate to the requested value.
  const ZYLMediaPlayerRules fixed{1, 0, 0};
  const ZYLMediaPlayerRules sizeFree{1, 1, 0};
  const ZYLMediaPlayerRules capped{1, 0, 1};
  // The key joins size and frame rate. A row at 1920x1080@60 finds it and gets decoder 2, while
  // 1280x720 or 30 frames per second find no entry and get 0 but are still offered.
  const Json decoded{{"1920x1080@60", 0x10A}};
  struct Case {
    const char* name;
    ZYLCodecProfile row;
    ZYLMediaSelection selection;
    ZYLMediaPlayerRules rules;
    std::uint64_t maximum;
    bool detected;
    std::vector<std::string> expected;
  };
  // HEVC is listed as unknown, so it gets r2 when encoders were detected and r0 when they were
  // not; AV1 is not listed and stays at r0 both times. The maximum of 19,999,999 is one below the
  // row's 20,000,000 and shuts it out. Size ignores orientation: 1080x1920 is taller than the
  // requested 1080 lines but fits once turned. Uncapped mode admits a 30 frame row that normal
  // mode refuses.
  const Case cases[] = {
      {"every codec, AV1 first; HEVC unknown but listed is tried", profile(1920, 1080, 60, 20), request(), fixed,
       100'000'000, true,
       {"av1 1920x1080@60 m0 20 e0 d2 r0", "hevc 1920x1080@60 m0 20 e0 d2 r2", "h264 1920x1080@60 m0 20 e2 d2 r0"}},
      {"without detected encoders nothing unknown is tried", profile(1920, 1080, 60, 20), request(), fixed,
       100'000'000, false,
       {"av1 1920x1080@60 m0 20 e0 d2 r0", "hevc 1920x1080@60 m0 20 e0 d2 r0", "h264 1920x1080@60 m0 20 e2 d2 r0"}},
      {"a named codec only", profile(1920, 1080, 60, 20), request(hevc), fixed, 100'000'000, true,
       {"hevc 1920x1080@60 m0 20 e0 d2 r2"}},
      {"above the maximum bitrate", profile(1920, 1080, 60, 20), request(h264), fixed, 19'999'999, true, {}},
      {"above the requested bitrate with the cap", profile(1920, 1080, 60, 30), request(h264), capped, 100'000'000,
       true, {}},
      {"above the requested bitrate without the cap", profile(1920, 1080, 60, 30), request(h264), fixed,
       100'000'000, true, {"h264 1920x1080@60 m0 30 e2 d2 r0"}},
      {"another frame rate in normal mode", profile(1920, 1080, 30, 20), request(h264), fixed, 100'000'000, true,
       {}},
      {"another frame rate uncapped", profile(1920, 1080, 30, 20), request(av1, uncapped_mode), fixed, 100'000'000,
       true, {"av1 1920x1080@30 m1 20 e0 d0 r0"}},
      {"a smaller size with a fixed size", profile(1280, 720, 60, 10), request(h264), fixed, 100'000'000, true, {}},
      {"a smaller size when the size is free, without a decode mask", profile(1280, 720, 60, 10), request(h264),
       sizeFree, 100'000'000,
       true, {"h264 1280x720@60 m0 10 e2 d0 r0"}},
      {"portrait within the request", profile(1080, 1920, 60, 10), request(h264), sizeFree, 100'000'000, true,
       {"h264 1080x1920@60 m0 10 e2 d0 r0"}},
      {"larger than the request", profile(2560, 1440, 60, 10), request(h264), sizeFree, 100'000'000, true, {}},
      {"another bit depth", profile(1920, 1080, 60, 20, 10), request(h264), fixed, 100'000'000, true, {}},
      {"another latency", profile(1920, 1080, 60, 20, 8, 0), request(h264), fixed, 100'000'000, true, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(described(player_media_candidates(Json::array({row(c.row)}), c.selection, c.rules, decoded, c.maximum,
                                                c.detected)),
              c.expected)
        << c.name;
}

TEST(MediaCandidates, RefusesMalformedInput) {
  const ZYLMediaPlayerRules rules{1, 1, 0};
  // The request and rules stay fixed, so the two arguments here are the sole cause of an error.
  const auto run = [&](const Json& list, const Json& decoded) {
    return outcome([&] { player_media_candidates(list, request(), rules, decoded, 100'000'000, true); });
  };
  Json many = Json::array();
  // Widths 100 to 164 give 65 profiles. They have to differ, because equal ones could be refused
  // as duplicates instead of for the length of the list.
  for (std::uint32_t width = 100; width < 165; ++width) many.push_back(row(profile(width, 100, 60, 3)));
  const Json one = Json::array({row(profile(1920, 1080, 60, 20))});
  EXPECT_EQ(run(many, Json::object()), "Invalid media profiles");
  // One row fewer makes 64, which is accepted.
  many.erase(many.size() - 1);
  EXPECT_EQ(run(many, Json::object()), "ok");
  // The decode table must be an object, and its values whole numbers that are not negative.
  EXPECT_EQ(run(one, Json::array()), "Invalid decode mask");
  EXPECT_EQ(run(one, Json{{"1920x1080@60", -1}}), "Invalid decode mask");
  EXPECT_EQ(run(one, Json{{"1920x1080@60", 2.5}}), "Invalid decode mask");
  // A repeated profile is an error even when both rows agree in full.
  EXPECT_EQ(run(Json::array({row(profile(1920, 1080, 60, 20)), row(profile(1920, 1080, 60, 20))}), Json::object()),
            "Duplicate media profile");
}

}  // namespace
}  // namespace zyl::video
