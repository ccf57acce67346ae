/*
 * Checks which codec tests the probe plan runs, in what order, and how their results are stored.
 * RecordingProbes stands in for the device: it logs each call and returns a result that can be
 * told apart by codec, operation and RTP flag. The plan tests compare those calls and the result
 * counts with and without a selected profile. The report tests write results as inventory records,
 * read them back, and expect a report with one foreign record to be refused entirely.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "codec-preparation/device_codec_inventory.hpp"
#include "stream-core/protocol/device_codec_probe_plan.hpp"

namespace zyl::core {
namespace {

using platform::Json;

struct Call {
  std::string kind;  // "decode", "rtp" or "encode"
  std::uint32_t codec;
  ZYLDeviceCodecProfile profile;
};

// Records every test and answers it so that each result is told apart.
struct RecordingProbes {
  // Filled in call order, which the order checks rely on. Both probes write here through the
  // captured this, so the recorder has to outlive every use of them.
  std::vector<Call> calls;
  ZYLDeviceCodecCapabilities::Probes probes() {
    return {.decode =
                [this](std::uint32_t codec, const ZYLDeviceCodecProfile& profile, bool rtp) {
                  calls.push_back({rtp ? "rtp" : "decode", codec, profile});
                  ZYLDeviceCodecResult result{codec, "Decode", "Supported", "decoded", profile, {}, std::nullopt};
                  if (rtp) result.rtpH264High = true;
                  return result;
                },
            .encode =
                [this](std::uint32_t codec, const ZYLDeviceCodecProfile& profile) {
                  calls.push_back({"encode", codec, profile});
                  // The unavailable property gives the round trip a list that is not empty, and
                  // codec 4 gives it an "Unsupported" status.
                  return ZYLDeviceCodecResult{codec, "Encode", codec == 4 ? "Unsupported" : "Supported", "encoded",
                                              profile, {"MaxFrameDelayCount"}, std::nullopt};
                }};
  }
};

// A profile in the form used for decoding: frame delay 0 and speed first. Fields not named here,
// such as HDR, keep their defaults.
ZYLDeviceCodecProfile gridProfile(std::int64_t width, std::int64_t height, std::int64_t fps, std::int64_t bitrate,
                                  bool lowLatency) {
  return {.width = width, .height = height, .fps = fps, .bitDepth = 8, .bitrate = bitrate, .lowLatency = lowLatency,
          .maximumFrameDelayCount = 0, .prioritizeEncodingSpeed = true};
}

// Differs from gridProfile in its frame delay of 1 and in never asking for low latency. That makes
// it an encoder setting, which is why such profiles are in the encode list.
ZYLDeviceCodecProfile balancedProfile(std::int64_t width, std::int64_t height, std::int64_t fps, std::int64_t bitrate) {
  return {.width = width, .height = height, .fps = fps, .bitDepth = 8, .bitrate = bitrate, .lowLatency = false,
          .maximumFrameDelayCount = 1, .prioritizeEncodingSpeed = true};
}

// Counts through the stored form, because neighbouring results can share a record and the number
// of records is smaller than the number of results.
std::size_t recordCount(const std::vector<ZYLDeviceCodecResult>& results) {
  return codec::ZYLDeviceCodecInventory::records(storedDeviceCodecData(results)).reports.size();
}

TEST(MobileCodecPlan, WithoutSelectionRuns316TestsIn72Records) {
  RecordingProbes recorder;
  const auto results = runDeviceCodecPlan(recorder.probes(), std::nullopt);
  // The sum is 44 * 6 + 24 * 2 + 4: decode and encode for three codecs, encode alone for two, and
  // the four RTP tests listed at the end.
  ASSERT_EQ(results.size(), 316u);
  // Equals 44 + 24 + 4, a record for each profile of both lists and for each RTP test.
  EXPECT_EQ(recordCount(results), 72u);

  const auto plan = deviceCodecPlan(std::nullopt);
  EXPECT_EQ(plan.decodeProfiles.size(), 44u);
  EXPECT_EQ(plan.encodeProfiles.size(), 24u);
  // The capped 4K grid entry and the response/twin pairs of the encode list.
  EXPECT_EQ(plan.decodeProfiles[23], gridProfile(3840, 2160, 120, 100'000'000, true));
  // Entries 0 and 1 differ only in bitrate, 7 and 20 Mbit/s, and so form one pair.
  EXPECT_EQ(plan.encodeProfiles[0], balancedProfile(640, 360, 30, 7'000'000));
  EXPECT_EQ(plan.encodeProfiles[1], balancedProfile(640, 360, 30, 20'000'000));
  EXPECT_EQ(plan.encodeProfiles[11], balancedProfile(1280, 720, 60, 12'000'000));
  EXPECT_EQ(plan.encodeProfiles[14], balancedProfile(1920, 1080, 60, 24'000'000));
  EXPECT_EQ(plan.encodeProfiles[23], balancedProfile(3840, 2160, 60, 20'000'000));

  const auto& calls = recorder.calls;
  EXPECT_EQ(calls.front().kind, "decode");
  EXPECT_EQ(calls.front().codec, 2u);
  EXPECT_EQ(calls.front().profile, gridProfile(1280, 720, 30, 6'000'000, false));
  // Within a profile each codec is decoded and then encoded before the next codec follows, so
  // calls 0 to 5 cover codecs 2, 2, 3, 3, 4, 4.
  EXPECT_EQ(calls[1].kind, "encode");
  EXPECT_EQ(calls[5].codec, 4u);
  // The encode list runs last and stops at codec 3, as codec 4 is encoded only alongside its
  // decode tests.
  EXPECT_EQ(calls.back().kind, "encode");
  EXPECT_EQ(calls.back().codec, 3u);
  EXPECT_EQ(calls.back().profile, balancedProfile(3840, 2160, 60, 20'000'000));

  // Gathers the RTP tests in call order, so the comparison fails on a missing, additional or
  // reordered one.
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> rtp;
  for (const auto& call : calls) {
    if (call.kind != "rtp") continue;
    EXPECT_EQ(call.codec, 2u);
    EXPECT_TRUE(call.profile.lowLatency);
    rtp.emplace_back(call.profile.width, call.profile.fps, call.profile.bitrate);
  }
  const std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> expected{
      {1280, 30, 6'000'000}, {1280, 60, 12'000'000}, {1920, 30, 10'000'000}, {1920, 60, 20'000'000}};
  EXPECT_EQ(rtp, expected);
}

TEST(MobileCodecPlan, SelectionCases) {
  struct Case {
    const char* name;
    ZYLDeviceCodecProfile selected;
    // Results beyond the 316 of a plan without a selection; the next field does the same for the
    // 44 decode profiles.
    std::size_t extraResults;
    std::size_t extraDecodeProfiles;
  };
  ZYLDeviceCodecProfile standard = ZYLDeviceCodecProfile::standard();
  ZYLDeviceCodecProfile delayed = standard;
  delayed.maximumFrameDelayCount = 2;
  // At 3 Mbit/s this has a separate 20 Mbit/s twin, so two profiles are added where the standard
  // profile adds none.
  ZYLDeviceCodecProfile small = gridProfile(640, 360, 30, 3'000'000, true);
  ZYLDeviceCodecProfile smallDelayed = small;
  smallDelayed.maximumFrameDelayCount = 3;
  // In the sums, 2 * 6 is decode and encode of the profile and its twin for three codecs, and + 2
  // is one RTP test for each of them. The + 4 appears when the frame delay is not 0: both are then
  // encoded again with that delay, for two codecs.
  const std::vector<Case> cases{
      // standard() is a grid entry and its own decoder form; its 20 Mbit/s twin is itself.
      {"grid entry", standard, 0, 0},
      // Decodes as a grid entry; encoded alone, as its 20 Mbit/s twin is itself.
      {"grid entry with frame delay", delayed, 2, 0},
      // Frame delay 0 with speed: encode results come from the decode pass; two new
      // decode profiles, both within 1080p60 with low latency.
      {"new decoder form", small, 2 * 6 + 2, 2},
      {"new decoder form with frame delay", smallDelayed, 2 * 6 + 2 + 4, 2},
  };
  // The temporary recorder lives until the end of this full expression, long enough for the plan
  // to call its probes. Keeping the probes in a variable instead would leave them with a dangling
  // this.
  const auto base = runDeviceCodecPlan(RecordingProbes{}.probes(), std::nullopt);
  for (const auto& c : cases) {
    RecordingProbes recorder;
    const auto results = runDeviceCodecPlan(recorder.probes(), c.selected);
    EXPECT_EQ(results.size(), base.size() + c.extraResults) << c.name;
    // 18 is the largest of the sums above, 2 * 6 + 2 + 4. The matching limit of 6 records is two
    // for decode, two for RTP and two for encode.
    EXPECT_LE(results.size(), base.size() + 18) << c.name;
    EXPECT_LE(recordCount(results), 72u + 6) << c.name;
    EXPECT_EQ(deviceCodecPlan(c.selected).decodeProfiles.size(), 44u + c.extraDecodeProfiles) << c.name;
    // A profile equal to its decoder form is encoded during the decode pass, for three codecs. Any
    // other is encoded only in the encode pass, for codecs 2 and 3. The exact count also shows
    // that a selection already in the grid is not tested twice.
    const bool ownDecoderForm = c.selected == c.selected.decoderProfile();
    const auto encodes = std::count_if(recorder.calls.begin(), recorder.calls.end(), [&](const Call& call) {
      return call.kind == "encode" && call.profile == c.selected;
    });
    EXPECT_EQ(encodes, ownDecoderForm ? 3 : 2) << c.name;
  }
}

TEST(MobileCodecPlan, LargestSelectionStaysWithinTheReaderLimit) {
  const ZYLDeviceCodecProfile largest{.width = 16384, .height = 16384, .fps = 1000, .bitDepth = 10,
                                      .bitrate = 100'000'000, .lowLatency = true, .hdr = true, .chroma444 = true,
                                      .maximumFrameDelayCount = 9, .prioritizeEncodingSpeed = false};
  const auto results = runDeviceCodecPlan(RecordingProbes{}.probes(), largest);
  // Beyond 1080p60 there are no RTP tests, so the + 2 of the smaller selections is absent: 316 +
  // 12 + 4 = 332.
  EXPECT_EQ(results.size(), 316u + 2 * 6 + 4);
  EXPECT_LE(recordCount(results), 256u);
  // Counting records is not enough; the reader also has to accept these extreme values when the
  // report comes back.
  EXPECT_NO_THROW(storedDeviceCodecResults(storedDeviceCodecData(results)));
}

TEST(MobileCodecReport, RoundTripKeepsEveryResultInOrder) {
  const auto results = runDeviceCodecPlan(RecordingProbes{}.probes(), std::nullopt);
  // Vector equality covers order as well as content, including the RTP flag being absent rather
  // than false.
  EXPECT_EQ(storedDeviceCodecResults(storedDeviceCodecData(results)), results);
}

TEST(MobileCodecReport, StoredRowsUseTheInventoryWords) {
  const ZYLDeviceCodecProfile profile = ZYLDeviceCodecProfile::standard();
  // Encode comes before decode here, and both share a profile. They must end up in one record with
  // their rows in the given order, not sorted.
  const std::vector<ZYLDeviceCodecResult> results{
      {3, "Encode", "Supported", "fine", profile, {"A", "B"}, std::nullopt},
      {2, "Decode", "Unsupported", "none", profile, {}, true}};
  const auto payload = codec::ZYLDeviceCodecInventory::records(storedDeviceCodecData(results));
  ASSERT_EQ(payload.reports.size(), 1u);
  EXPECT_EQ(payload.extensions, Json::object());
  const Json& record = payload.reports[0];
  // These two profile fields travel as extensions of the record. The reader accepts exactly this
  // pair of keys, as the next test shows with a third one.
  EXPECT_EQ(record.at("extensions"), (Json{{"maximumFrameDelayCount", 0}, {"prioritizeEncodingSpeed", true}}));
  const auto rows = codec::ZYLCodecInventoryRow::decode(record);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].backend, "VideoToolbox");
  EXPECT_EQ(rows[0].operation, "encode");
  EXPECT_EQ(rows[0].codec, "hevc");
  EXPECT_EQ(rows[0].status, "supported");
  EXPECT_EQ(rows[0].reason, "fine");
  EXPECT_EQ(rows[0].profile, codec::ZYLDeviceCodecInventory::profile(profile.json()));
  EXPECT_EQ(rows[0].extensions, (Json{{"unavailableEncoderProperties", {"A", "B"}}}));
  // An empty property list is still written as an array, while the RTP key is written only when
  // the result has a value. The row above, without one, has no such key.
  EXPECT_EQ(rows[1].extensions, (Json{{"unavailableEncoderProperties", Json::array()}, {"rtpH264High", true}}));
  EXPECT_EQ(rows[1].operation, "decode");
  EXPECT_EQ(rows[1].status, "unsupported");
}

TEST(MobileCodecReport, ForeignRecordsAreRefusedWhole) {
  const ZYLDeviceCodecProfile profile = ZYLDeviceCodecProfile::standard();
  const std::vector<ZYLDeviceCodecResult> results{{2, "Encode", "Supported", "fine", profile, {}, std::nullopt}};
  const auto payload = codec::ZYLDeviceCodecInventory::records(storedDeviceCodecData(results));
  const Json record = payload.reports[0];
  // Puts the intact record ahead of the changed one. A reader that merely skipped bad records
  // would return one result here instead of throwing.
  const auto reportWith = [&](Json changed) {
    return codec::ZYLDeviceCodecInventory::payload({record, changed}, Json::object());
  };
  Json thirdKey = record;
  thirdKey["extensions"]["writer"] = "other";
  auto rows = codec::ZYLCodecInventoryRow::decode(record);
  rows[0].codec = "vp9";
  const Json unknownCodec = codec::ZYLCodecInventoryRow::record(rows, record.at("extensions"));
  // Decoded afresh before each change, so that every bad record has a single defect and a refusal
  // can be put down to it.
  rows = codec::ZYLCodecInventoryRow::decode(record);
  rows[0].reason.reset();
  const Json noReason = codec::ZYLCodecInventoryRow::record(rows, record.at("extensions"));
  rows = codec::ZYLCodecInventoryRow::decode(record);
  // A plain string where the reader expects an array of strings.
  rows[0].extensions = Json{{"unavailableEncoderProperties", "A"}};
  const Json badResult = codec::ZYLCodecInventoryRow::record(rows, record.at("extensions"));
  for (const Json& bad : {thirdKey, unknownCodec, noReason, badResult}) {
    EXPECT_THROW(storedDeviceCodecResults(reportWith(bad)), std::system_error) << bad.dump();
  }
}

}  // namespace
}  // namespace zyl::core
