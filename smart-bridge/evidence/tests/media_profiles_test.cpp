/*
 * Checks the reading of measured encoder profiles in three ways: walking a list and refusing
 * malformed ones, looking up the support of one codec at one profile, and cutting a long list down
 * to the best 64. The walk hands a visitor each profile with what was observed for its codecs. The
 * ranking test depends on a list built best first, which is then reversed, so the expected result
 * is simply the start of the original list.
 */
#include "smart-bridge/evidence/media_profiles.hpp"

#include <algorithm>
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

// Holds plain pointers, which is fine for the string literals used here; the text is copied once
// it goes into the JSON.
struct Observation {
  const char* codec;
  const char* support;
};

// Without observations the row gets an empty "encoders" array, not a missing member.
Json row(const ZYLCodecProfile& profile, std::vector<Observation> observations = {}) {
  Json encoders = Json::array();
  for (const auto& o : observations) encoders.push_back({{"codec", o.codec}, {"support", o.support}});
  return Json{{"profile", profile_json(profile)}, {"encoders", encoders}};
}

// Mind the order: hdr comes before lowLatency in the parameters but after it in the struct, so the
// return line swaps them. Both have the same type, and the compiler would not notice a mix-up.
ZYLCodecProfile profile(std::uint32_t width, std::uint32_t height, std::uint32_t fps, std::uint32_t mbps,
                        std::uint32_t bitDepth = 8, std::uint8_t hdr = 0, std::uint8_t lowLatency = 0,
                        std::uint8_t chroma444 = 0) {
  return ZYLCodecProfile{width, height, fps, bitDepth, mbps * 1'000'000, lowLatency, hdr, chroma444};
}

const ZYLCodecProfile kRequested = profile(1920, 1080, 60, 20);

TEST(MediaProfiles, WalkRefusesMalformedLists) {
  const Json good = row(kRequested, {{"h264", "Supported"}});
  Json third = good;
  third["extra"] = 1;
  // Removing one member and adding another keeps the count at two. The row therefore gets past the
  // member count and fails differently from the "third member" case.
  Json renamed = good;
  renamed.erase("encoders");
  renamed["encoder"] = Json::array();
  struct Case {
    const char* name;
    Json list;
    const char* expected;
  };
  // The walk below is given a limit of 2, so three good rows are already too many. In "fourth
  // observation" the extra entry also repeats H.264, yet the error is about the encoders as a
  // whole: their number is checked before the codec names.
  const Case cases[] = {
      {"one row", Json::array({good}), "ok"},
      {"empty", Json::array(), "ok"},
      {"not an array", Json::object(), "Invalid media profiles"},
      {"above the limit", Json::array({good, row(profile(1280, 720, 60, 10)), row(profile(1280, 720, 30, 10))}),
       "Invalid media profiles"},
      {"third member", Json::array({third}), "Invalid media row"},
      {"row not an object", Json::array({1}), "Invalid media row"},
      {"member renamed", Json::array({renamed}), "json"},
      {"bad profile", Json::array({row(profile(0, 720, 60, 10))}), "Invalid media profile"},
      {"duplicate profile", Json::array({good, good}), "Duplicate media profile"},
      {"hevc twice", Json::array({row(kRequested, {{"hevc", "Supported"}, {"hevc", "Unknown"}})}),
       "Invalid media codec"},
      {"vp9", Json::array({row(kRequested, {{"vp9", "Supported"}})}), "Invalid media codec"},
      {"fourth observation",
       Json::array({row(kRequested, {{"h264", "Unknown"}, {"hevc", "Unknown"}, {"av1", "Unknown"}, {"h264", "Unknown"}})}),
       "Invalid media encoders"},
      {"result word", Json::array({row(kRequested, {{"av1", "Yes"}})}), "Invalid codec result"},
      {"observation with a third member",
       Json::array({Json{{"profile", profile_json(kRequested)},
                         {"encoders", Json::array({{{"codec", "h264"}, {"support", "Unknown"}, {"x", 1}}})}}}),
       "Invalid media encoder"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome([&] { visit_encoder_observations(c.list, [](auto&&, auto&&) {}, 2); }), c.expected)
        << c.name;
}

TEST(MediaProfiles, VisitorSeesObservationsAndSupportIsLookedUp) {
  const Json list = Json::array({row(profile(1280, 720, 60, 10), {{"av1", "Supported"}}),
                                 row(kRequested, {{"hevc", "Supported"}, {"h264", "Unsupported"}})});
  std::vector<std::uint16_t> listed;
  visit_encoder_observations(
      list,
      [&](const ZYLCodecProfile&, const EncoderObservations& observations) {
        // Records which codecs each visited row mentions, as bits, and the size also tells which
        // row is being visited.
        listed.push_back(observations.listed);
        if (listed.size() == 2) {
          EXPECT_EQ(observations.of(hevc), ZYLCodecSupportSupported);
          EXPECT_EQ(observations.of(h264), ZYLCodecSupportUnsupported);
          // AV1 is missing from the second row and reads as unknown; what the first row said about
          // it must not carry over.
          EXPECT_EQ(observations.of(av1), ZYLCodecSupportUnknown);
        }
      },
      kMediaProfileLimit);
  // Rows arrive in list order. The order of codecs inside a row has no effect, since HEVC and
  // H.264 end up as bits of one value.
  EXPECT_EQ(listed, (std::vector<std::uint16_t>{av1_bit, hevc_bit | h264_bit}));

  const auto support = [&](std::uint32_t codec, const ZYLCodecProfile& p) {
    return encoder_profile_support(list, ZYLMediaSelection{codec, 0, p, 0});
  };
  EXPECT_EQ(support(hevc, kRequested), ZYLCodecSupportSupported);
  EXPECT_EQ(support(h264, kRequested), ZYLCodecSupportUnsupported);
  EXPECT_EQ(support(av1, kRequested), ZYLCodecSupportUnknown);
  // The profile has to match in full: 21 megabits instead of 20 finds no row, and the answer is
  // unknown rather than that of the nearest one.
  EXPECT_EQ(support(hevc, profile(1920, 1080, 60, 21)), ZYLCodecSupportUnknown);
}

// Rows best first: one per rank class, then rank-6 rows that differ from
// their predecessor at one key level each, then smaller fillers.
std::vector<Json> ranked_rows() {
  ZYLMediaSelection h264At720{h264, normal_mode, profile(1280, 720, 60, 1), 0};
  // The bitrate comes from the production rule instead of being written down here, so row 1 keeps
  // its rank if the rule changes.
  const std::uint32_t automatic = ZYLMediaAutoBitrate(1, &h264At720);
  // The ranks below need this. Above 20 the row would exceed the requested bitrate, and at 4 it
  // would be the same profile as row 2, which is refused as a duplicate.
  EXPECT_TRUE(automatic > 0 && automatic <= 20 && automatic != 4) << automatic;
  // Area is compared before width: 2560x1440 has 3,686,400 pixels, while 1280x720, 960x960 and
  // 720x1280 all have 921,600 and are told apart by width. From there on each row changes one
  // value and keeps the rest, so a missing or misplaced step in the comparison would swap
  // neighbours.
  std::vector<Json> rows = {
      row(kRequested),                                                   // 0: the requested profile
      row(profile(1280, 720, 60, automatic), {{"h264", "Supported"}}),   // 1: at the automatic bitrate
      row(profile(1280, 720, 60, 4), {{"h264", "Supported"}}),           // 2: fits, within the bitrate
      row(profile(1280, 720, 60, 30), {{"h264", "Supported"}}),          // 3: fits, above the bitrate
      row(profile(1280, 720, 30, 4), {{"h264", "Supported"}}),           // 4: supported only
      row(profile(1280, 720, 60, 5), {{"h264", "Unknown"}}),             // 5: fits only
      row(profile(2560, 1440, 30, 6)),                                   // 6: larger area
      row(profile(1280, 720, 30, 6)),                                    //    same area, larger width
      row(profile(960, 960, 30, 6)),
      row(profile(720, 1280, 30, 6)),
      row(profile(720, 1280, 24, 6)),                                    //    lower fps
      row(profile(720, 1280, 24, 5)),                                    //    lower bitrate
      row(profile(720, 1280, 24, 5, 10)),                                //    deeper
      row(profile(720, 1280, 24, 5, 10, 1)),                             //    HDR
      row(profile(720, 1280, 24, 5, 10, 1, 1)),                          //    low latency
      row(profile(720, 1280, 24, 5, 10, 1, 1, 1)),                       //    4:4:4
  };
  // Adds 49 fillers to the 16 rows above, with widths from 248 down to 200. Their areas shrink
  // with the width, so they too are in ranked order, and the last one, 200x100, is the single row
  // that has to go.
  for (std::uint32_t width = 248; rows.size() < 65; --width) rows.push_back(row(profile(width, 100, 24, 5)));
  return rows;
}

TEST(MediaProfiles, LongListsAreRankedAndCut) {
  const std::vector<Json> best = ranked_rows();
  // Starting with the worst row first means that a function that merely cut the end off would lose
  // the requested profile and fail.
  std::vector<Json> reversed(best.rbegin(), best.rend());

  Json list(reversed);
  // The last argument is the same 1 that ranked_rows() passes to the automatic bitrate rule, which
  // row 1 needs to earn its place.
  bound_media_profiles(list, kRequested, 1);
  EXPECT_EQ(list, Json(std::vector<Json>(best.begin(), best.begin() + 64)));

  // 64 rows stay as they are, in any order.
  Json short_list(std::vector<Json>(reversed.begin(), reversed.begin() + 64));
  // The copy holds rows in worst-first order, so sorting a list that already fits would show up as
  // a difference.
  const Json before = short_list;
  bound_media_profiles(short_list, kRequested, 1);
  EXPECT_EQ(short_list, before);

  Json members = Json::object();
  for (int i = 0; i < 64; ++i) members[std::to_string(i)] = i;
  // An object with 64 members is returned untouched although it is no list of profiles: at or
  // below the limit the content is not examined here. With a 65th member it has to be processed,
  // and its type becomes an error.
  Json unchanged = members;
  bound_media_profiles(unchanged, kRequested, 1);
  EXPECT_EQ(unchanged, members);
  members["64"] = 64;
  EXPECT_EQ(outcome([&] { bound_media_profiles(members, kRequested, 1); }), "Invalid media profiles");

  Json duplicate(reversed);
  // Repeats the lowest-ranked row, giving 66. Both copies would fall outside the best 64, yet the
  // list is refused, so duplicates are looked for before anything is cut.
  duplicate.push_back(reversed.front());
  EXPECT_EQ(outcome([&] { bound_media_profiles(duplicate, kRequested, 1); }), "Duplicate media profile");
}

}  // namespace
}  // namespace zyl::video
