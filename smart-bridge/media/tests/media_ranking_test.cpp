/*
 * Runs the shared ranking and preference tables against the evaluation functions, once from C++
 * and once through a C function, so that both languages' view of the records is exercised. Two
 * further tests cover what the tables do not hold: null arguments and a candidate list of the
 * maximum length. The comparison and print operators let a failed expectation show whole
 * selections.
 */
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "smart-bridge/media/tests/ranking_cases.h"
#include "smart-bridge/media/zyl_media.h"

extern "C" int media_ranking_in_c(void);

// Field by field, so a failing row names what moved.
bool operator==(const ZYLMediaSelection& a, const ZYLMediaSelection& b) {
  // The operators stand in the global namespace, beside the C record type, because
  // argument-dependent lookup from inside GoogleTest would not find them in the unnamed namespace.
  const ZYLCodecProfile& p = a.profile;
  const ZYLCodecProfile& q = b.profile;
  return a.codec == b.codec && a.mode == b.mode && a.fullRange == b.fullRange && p.width == q.width &&
         p.height == q.height && p.fps == q.fps && p.bitDepth == q.bitDepth && p.bitrate == q.bitrate &&
         p.lowLatency == q.lowLatency && p.hdr == q.hdr && p.chroma444 == q.chroma444;
}

std::ostream& operator<<(std::ostream& out, const ZYLMediaSelection& s) {
  const ZYLCodecProfile& p = s.profile;
  // The unary plus promotes a flag to int, so that a byte-wide one prints as a number and not as a
  // character.
  return out << "codec " << s.codec << " mode " << s.mode << " " << p.width << "x" << p.height << "@" << p.fps
             << " depth " << p.bitDepth << " " << p.bitrate << " bit/s ll " << +p.lowLatency << " hdr " << +p.hdr
             << " 444 " << +p.chroma444 << " full " << +s.fullRange;
}

namespace {

TEST(MediaRanking, Cases) {
  for (const ranking_case& c : ranking_cases) {
    // Rows without rules pass null, not their zeroed rules record: absent rules and rules with all
    // options off are different inputs.
    const ZYLMediaEvaluation got = ZYLMediaEvaluateCandidates(&c.request, &c.constraints, c.candidates, c.count,
                                                              c.has_rules != 0 ? &c.rules : nullptr);
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.reason, c.reason) << c.name;
    EXPECT_EQ(got.selection, c.chosen) << c.name;
    EXPECT_EQ(got.verified, c.verified) << c.name;
  }
}

TEST(MediaRanking, PreferenceOneRowPerRule) {
  for (const preference_case& c : preference_cases) {
    EXPECT_EQ(ZYLMediaBetter(&c.a, &c.b, &c.request, c.with_rules), c.a_wins) << c.name;
    // The swapped call must answer 0 in each row, ties included, so two selections can never each
    // beat the other.
    EXPECT_EQ(ZYLMediaBetter(&c.b, &c.a, &c.request, c.with_rules), 0) << c.name << ", swapped";
  }
}

TEST(MediaRanking, SameTablesFromC) { EXPECT_EQ(media_ranking_in_c(), 0) << "the first row that failed in C"; }

TEST(MediaRanking, MissingArgumentsAreInvalidInput) {
  const ZYLMediaSelection request = REQUEST_1080;
  const ZYLMediaConstraints limits = ROOMY;
  const auto refusedAsInvalid = [](const ZYLMediaEvaluation& e) { return e.status == 3 && e.reason == 1; };
  // One argument is wrong per call: here a null list with a count of 1. The next two calls use a
  // null list with count 0, so that the missing request or limits is what gets refused.
  EXPECT_TRUE(refusedAsInvalid(ZYLMediaEvaluateCandidates(&request, &limits, nullptr, 1, nullptr)));
  EXPECT_TRUE(refusedAsInvalid(ZYLMediaEvaluateCandidates(nullptr, &limits, nullptr, 0, nullptr)));
  EXPECT_TRUE(refusedAsInvalid(ZYLMediaEvaluateCandidates(&request, nullptr, nullptr, 0, nullptr)));
  EXPECT_EQ(ZYLMediaBetter(nullptr, &request, &request, 0), 0);
}

// A full list: the verified exact candidate at its end is found among
// thousands of malformed and weaker ones.
TEST(MediaRanking, LongestListStillFindsTheBest) {
  const ZYLMediaSelection request = REQUEST_1080;
  const ZYLMediaConstraints limits = ROOMY;
  const ZYLMediaCandidate weaker = VERIFIED(H264_720);
  // Bit depth 9 is what makes it malformed; the profile rule knows 8 and 10 only.
  const ZYLMediaCandidate malformed = VERIFIED(MEDIA_BPS(H264, NORMAL, 1920, 1080, 60, 9, 20000000u, 0));
  std::vector<ZYLMediaCandidate> list(ZYL_MEDIA_CANDIDATE_LIMIT, weaker);
  // Even places become malformed and odd ones stay weaker, so the search has to get past both
  // kinds.
  for (std::size_t i = 0; i < list.size(); i += 2) list[i] = malformed;
  // Set after the loop, which could otherwise overwrite the last place.
  list.back() = VERIFIED(AV1_1080);
  const ZYLMediaEvaluation got = ZYLMediaEvaluateCandidates(&request, &limits, list.data(),
                                                            static_cast<std::uint32_t>(list.size()), nullptr);
  const ZYLMediaSelection av1 = AV1_1080;
  // Status 0 rather than 1: the choice meets the request in full, although a weaker verified
  // candidate came earlier.
  EXPECT_EQ(got.status, 0u);
  EXPECT_EQ(got.selection, av1);
}

}  // namespace
