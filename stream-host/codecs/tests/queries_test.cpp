/*
 * Checks what CodecInspection answers from a stored device report: capability matrices, encoder
 * lists, decoder masks, per-profile verdicts and 4:4:4 support. A fake probe runner driven by
 * devicePolicy produces the report once, and store() puts a copy of it into the inventory of the
 * current test, so inspection_ can answer from it only after store() has run. The test that skips
 * store(), and the second inspection built in another, pin down the answers given without a
 * report. The expected counts and verdicts follow from devicePolicy and the inspection grid, so a
 * change to either one can move them.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/json.hpp"
#include "stream-host/codecs/codec_inspection.hpp"
#include "stream-host/codecs/inspection_grid.hpp"
#include "stream-host/codecs/tests/helpers/fake_probe_runner.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

using platform::Json;

constexpr const char* kContext = "inventory-v1|linux|test|recipe|device";
const RuntimeCodecProfile k1080p60{1920, 1080, 60, 8, 20'000'000, true, false, false, false};

RuntimeCodecProfile withBitrate(RuntimeCodecProfile profile, std::int64_t bitrate) {
  profile.bitrate = bitrate;
  return profile;
}

// A device that decodes H.264 and HEVC in hardware but not AV1, cannot
// encode AV1, and never proves 1280x720@120 decoding.
std::uint32_t devicePolicy(RuntimeVideoCodec codec, RuntimeCodecOperation, const RuntimeCodecProfile& profile) {
  // AV1 is decided before the size, so AV1 at 1280x720@120 is unsupported and not unknown;
  // MediaProfileVerdicts relies on that order. The operation is ignored, so encoding gets the same
  // answer as decoding.
  if (codec == RuntimeVideoCodec::av1) return ZYLCodecSupportUnsupported;
  if (profile.width == 1280 && profile.fps == 120) return ZYLCodecSupportUnknown;
  return ZYLCodecSupportSupported;
}

class CodecQueries : public ::testing::Test {
 protected:
  // The device's report, probed once for the whole suite.
  static const std::string& storedData() {
    // A function-local static is filled on the first call, so the inspection runs once per process
    // and later tests reuse its text.
    static const std::string data = [] {
      test::FakeProbeRunner runner(devicePolicy);
      return runInspection(runner, std::nullopt).data();
    }();
    return data;
  }

  // Puts the suite's report into this test's inventory file.
  void store() {
    const std::string data = storedData();
    // The lambda owns its copy of the text and so does not depend on this stack frame. The context
    // must equal the one given to inspection_, and wait() holds the test back until the report is
    // there to query.
    inspection_.inventory().start(kContext, true, [data] { return data; });
    ASSERT_TRUE(inspection_.inventory().wait(kContext, 60));
  }

  zyl::test::TempFolder folder_;
  // Declared after folder_ because its path is built from it; members are destroyed in reverse
  // order, so the folder outlives the inspection. GoogleTest builds a new fixture for each test,
  // so no report carries over.
  CodecInspection inspection_{folder_.path() / "device-inventory-v1.json", kContext};
};

TEST_F(CodecQueries, FailedMatrixWithoutAReport) {
  // Without store() the answer is a full matrix of 3 codecs × 2 operations = 6 unknown cells
  // rather than an empty one.
  const RuntimeCodecMatrix failed = inspection_.stored(k1080p60, true, true);
  ASSERT_EQ(failed.entries.size(), 6u);
  const std::pair<RuntimeVideoCodec, RuntimeCodecOperation> order[] = {
      {RuntimeVideoCodec::h264, RuntimeCodecOperation::encode}, {RuntimeVideoCodec::h264, RuntimeCodecOperation::decode},
      {RuntimeVideoCodec::hevc, RuntimeCodecOperation::encode}, {RuntimeVideoCodec::hevc, RuntimeCodecOperation::decode},
      {RuntimeVideoCodec::av1, RuntimeCodecOperation::encode},  {RuntimeVideoCodec::av1, RuntimeCodecOperation::decode},
  };
  for (std::size_t i = 0; i < 6; ++i) {
    const RuntimeCodecCapability& cell = failed.entries[i];
    EXPECT_EQ(std::pair(cell.codec, cell.operation), order[i]) << i;
    EXPECT_EQ(cell.gpuID, kMediaEngineGPUID);
    EXPECT_EQ(cell.reason, kInspectionIncomplete);
    EXPECT_EQ(cell.support(), RuntimeCodecSupport::unknown);
    EXPECT_TRUE(cell.hardware());
    EXPECT_EQ(cell.profile, k1080p60);
  }
  // The placeholder cells count as hardware, so a software-only query filters them out and a
  // hardware-only query keeps them. The count of 6 equals the whole placeholder matrix, not just
  // its three encode cells.
  EXPECT_TRUE(inspection_.encoders(k1080p60, StreamEncoderMode::softwareOnly, std::nullopt).entries.empty());
  EXPECT_EQ(inspection_.encoders(k1080p60, StreamEncoderMode::hardwareOnly, std::nullopt).entries.size(), 6u);
  EXPECT_TRUE(inspection_.decoderMasks(false).empty());
  EXPECT_FALSE(inspection_.h264444(StreamEncoderMode::hardwareOnly, StreamColorRange::full));
  EXPECT_EQ(inspection_.mediaProfiles(false, std::nullopt, 0x010A, StreamEncoderMode::hardwarePreferred), Json::array());
}

TEST_F(CodecQueries, StoredTakesExactEncodersAndDecodersOfAnyBitrate) {
  store();
  const RuntimeCodecMatrix exact = inspection_.stored(k1080p60, true, true);
  // 3 hardware encoders + 2 software encoders + 3 decoders = 8 cells; EncodersByMode shows the
  // same split of the encoders.
  EXPECT_EQ(exact.entries.size(), 8u);
  EXPECT_EQ(exact.profile, k1080p60);

  // 17 Mbit/s is not in the grid: only decode cells, from the first stored
  // 1920x1080@60 profile (20 Mbit/s), re-stamped with the asked bitrate.
  const RuntimeCodecProfile asked = withBitrate(k1080p60, 17'000'000);
  const RuntimeCodecMatrix decoders = inspection_.stored(asked, true, true);
  ASSERT_EQ(decoders.entries.size(), 3u);
  for (const auto& cell : decoders.entries) {
    EXPECT_EQ(cell.operation, RuntimeCodecOperation::decode);
    // The reason still names the 20 Mbit/s source, while the cell's profile and its native
    // observation both carry 17 Mbit/s. Both have to be re-stamped for the cell to describe the
    // profile that was asked for.
    EXPECT_EQ(cell.reason, "decode 20000000");
    EXPECT_EQ(cell.profile, asked);
    EXPECT_EQ(cell.observation.profile.bitrate, 17'000'000u);
  }
  EXPECT_TRUE(decoders.entries[0].usable(asked));
  EXPECT_FALSE(decoders.entries[2].usable(asked)) << "AV1 decoding was not proven";

  // 18 Mbit/s is in the grid, so its own encode cells are found: 3 hardware + 2 software = 5. The
  // last two arguments ask for encoders and decoders, in that order.
  const RuntimeCodecMatrix ladder = inspection_.stored(withBitrate(k1080p60, 18'000'000), true, false);
  ASSERT_EQ(ladder.entries.size(), 5u);
  EXPECT_EQ(ladder.entries[0].reason, "encode 18000000");

  // Asking for neither kind gives six placeholder cells again, but with a reason that differs from
  // the one used when no report exists. A size outside the grid, such as 1600x900 below, gets that
  // reason too.
  const RuntimeCodecMatrix nothingAsked = inspection_.stored(k1080p60, false, false);
  ASSERT_EQ(nothingAsked.entries.size(), 6u);
  EXPECT_EQ(nothingAsked.entries[0].reason, kProfileNotInspected);
  EXPECT_EQ(inspection_.stored(RuntimeCodecProfile{1600, 900, 60, 8, 9'000'000, true, false, false, false}, true, true)
                .entries[3]
                .reason,
            kProfileNotInspected);
}

TEST_F(CodecQueries, EncodersByMode) {
  store();
  // Joins codec and GPU id into one string, so a single comparison covers the order, the codec and
  // the device of each cell.
  const auto names = [](const RuntimeCodecMatrix& matrix) {
    std::vector<std::string> out;
    for (const auto& cell : matrix.entries) out.push_back(std::string(name(cell.codec)) + " " + cell.gpuID);
    return out;
  };
  // AV1 is listed although devicePolicy calls it unsupported: encoders() filters by mode and
  // leaves the support verdict to the caller.
  EXPECT_EQ(names(inspection_.encoders(k1080p60, StreamEncoderMode::hardwareOnly, StreamEncoderTuning::quality)),
            (std::vector<std::string>{"h264 default-media-engine", "hevc default-media-engine", "av1 default-media-engine"}));
  EXPECT_EQ(names(inspection_.encoders(k1080p60, StreamEncoderMode::softwareOnly, std::nullopt)),
            (std::vector<std::string>{"h264 cpu", "hevc cpu"}));
  EXPECT_EQ(inspection_.encoders(k1080p60, StreamEncoderMode::hardwarePreferred, std::nullopt).entries.size(), 5u);
}

TEST_F(CodecQueries, DecoderMasks) {
  store();
  const auto rtp = inspection_.decoderMasks(true);
  // 0x000A is 0x0002 for H.264 plus 0x0008 for HEVC, the same bits that mediaProfiles() takes as
  // its allowed codecs. AV1 adds nothing because its decoding is unsupported here.
  EXPECT_EQ(rtp.at("1920x1080@60"), 0x000A);
  EXPECT_EQ(rtp.at("3840x2160@120"), 0x000A) << "H.264 decoding is probed above 60 fps too";
  EXPECT_EQ(rtp.at("1280x720@120"), 0) << "a key without a proven decoder stays";
  EXPECT_EQ(rtp.count("854x480@30"), 0u);
  const auto native = inspection_.decoderMasks(false);
  EXPECT_EQ(native.size(), rtp.size());
  EXPECT_EQ(native.at("1920x1080@30"), 0x000A);
}

// Reduces an entry to codec and verdict, so the comparisons ignore the other members of an
// encoder. If a codec appeared twice, the later verdict would replace the earlier one.
Json encoderVerdicts(const Json& entry) {
  Json verdicts = Json::object();
  for (const Json& encoder : entry["encoders"]) verdicts[encoder["codec"].get<std::string>()] = encoder["support"];
  return verdicts;
}

TEST_F(CodecQueries, MediaProfileVerdicts) {
  store();
  const Json all = inspection_.mediaProfiles(false, std::nullopt, 0x010A, StreamEncoderMode::hardwarePreferred);
  ASSERT_EQ(all.size(), 32u);
  EXPECT_EQ(all[4]["profile"], Json::parse(R"({"width": 1920, "height": 1080, "fps": 60, "bitDepth": 8,
      "bitrate": 20000000, "lowLatency": true, "hdr": false, "chroma444": false})"));
  EXPECT_EQ(encoderVerdicts(all[4]), Json::parse(R"({"h264": "Supported", "hevc": "Supported", "av1": "Unsupported"})"));
  EXPECT_EQ(encoderVerdicts(all[2]), Json::parse(R"({"h264": "Unknown", "hevc": "Unknown", "av1": "Unsupported"})"))
      << "1280x720@120";

  // The device encodes HEVC, yet a mask of 0x0002 turns its verdict into Unsupported: a codec that
  // is not allowed is refused whatever the report says.
  const Json onlyH264 = inspection_.mediaProfiles(false, std::nullopt, 0x0002, StreamEncoderMode::hardwarePreferred);
  EXPECT_EQ(encoderVerdicts(onlyH264[4]), Json::parse(R"({"h264": "Supported", "hevc": "Unsupported", "av1": "Unsupported"})"));

  // rtp profiles have no software cells: software-only finds nothing to judge.
  const Json rtpSoftware = inspection_.mediaProfiles(true, std::nullopt, 0x010A, StreamEncoderMode::softwareOnly);
  ASSERT_EQ(rtpSoftware.size(), 58u);
  EXPECT_EQ(encoderVerdicts(rtpSoftware[0]), Json::parse(R"({"h264": "Unknown", "hevc": "Unknown", "av1": "Unknown"})"));
}

TEST_F(CodecQueries, TrialCandidatesGoInFront) {
  store();
  // Fitted: 1920x1080 at 50 fps on the ladder's 20 Mbit/s scaled to 50 fps.
  const RuntimeCodecProfile trial{3840, 2160, 50, 8, 77'000'000, true, false, false, false};
  const Json entries = inspection_.mediaProfiles(false, trial, 0x010A, StreamEncoderMode::hardwarePreferred);
  // The 32 stored profiles plus the fitted one and the trial itself. The fit's bitrate is 20
  // Mbit/s × 50 / 60 = 16.67 Mbit/s, expected as 16000000, the whole megabits.
  ASSERT_EQ(entries.size(), 34u);
  EXPECT_EQ(entries[0]["profile"], Json::parse(R"({"width": 1920, "height": 1080, "fps": 50, "bitDepth": 8,
      "bitrate": 16000000, "lowLatency": true, "hdr": false, "chroma444": false})"));
  EXPECT_EQ(entries[1]["profile"]["width"], 3840);
  EXPECT_EQ(entries[1]["profile"]["bitrate"], 77'000'000);
  EXPECT_EQ(encoderVerdicts(entries[1]), Json::parse(R"({"h264": "Unknown", "hevc": "Unknown", "av1": "Unknown"})"))
      << "a candidate without cells";
  EXPECT_EQ(entries[2]["profile"]["width"], 1280);

  // A trial whose fit is the stored 1920x1080@60 at 20 Mbit/s adds only itself.
  const RuntimeCodecProfile stored4K{3840, 2160, 60, 8, 20'000'000, true, false, false, false};
  const Json fewer = inspection_.mediaProfiles(false, stored4K, 0x010A, StreamEncoderMode::hardwarePreferred);
  // The fit equals a profile that is already listed, so it is not added twice: 32 + 1 = 33.
  ASSERT_EQ(fewer.size(), 33u);
  EXPECT_EQ(fewer[0]["profile"]["width"], 3840);

  // Without a report only the trial candidates remain, all unknown unless not allowed.
  CodecInspection empty(folder_.path() / "other.json", kContext);
  const Json alone = empty.mediaProfiles(false, trial, 0x0008, StreamEncoderMode::hardwarePreferred);
  ASSERT_EQ(alone.size(), 2u);
  // The mask is applied even where no cells exist: 0x0008 allows HEVC, which stays Unknown, while
  // the other two become Unsupported.
  EXPECT_EQ(encoderVerdicts(alone[0]), Json::parse(R"({"h264": "Unsupported", "hevc": "Unknown", "av1": "Unsupported"})"));
}

TEST_F(CodecQueries, H264FourFourFourKeys) {
  store();
  // The same call returns false in the test without a report, so the answer comes from the stored
  // 4:4:4 probes. It holds for hardware and full range only; changing either argument turns it
  // false.
  EXPECT_TRUE(inspection_.h264444(StreamEncoderMode::hardwareOnly, StreamColorRange::full));
  EXPECT_FALSE(inspection_.h264444(StreamEncoderMode::hardwareOnly, StreamColorRange::limited));
  EXPECT_FALSE(inspection_.h264444(StreamEncoderMode::softwareOnly, StreamColorRange::full));
}

}  // namespace
}  // namespace zyl::host
