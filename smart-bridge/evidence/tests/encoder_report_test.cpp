/*
 * Checks how matrix rows are condensed into a per-codec encoder summary, when a full report counts
 * as complete, and how evidence for a request gets a fresh summary. One consistent report serves
 * as the base, and helpers change a single row or top-level member in a new copy of it. The base
 * takes its summary from the production functions, so that summary agrees with its rows. The
 * evidence test pairs the report with a request for the same profile, since a different one is
 * refused.
 */
#include "smart-bridge/evidence/encoder_report.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "matrix_rows.hpp"
#include "outcome.hpp"

namespace zyl::video {
namespace {

using platform::Json;
using test::changed;
using test::kProfile;
using test::matrix_row;
using test::outcome;

std::vector<Capability> rows_of(const std::vector<Json>& cells) {
  // Takes the rows without looking at the valid flag; a refused matrix has none, so a broken cell
  // would show up as codecs with unknown support.
  return parse_matrix_object(Json{{"videoCodecMatrix", Json(cells)}}).rows;
}

TEST(EncoderReport, JsonStringEscapesOnlyWhatItMust) {
  EXPECT_EQ(json_string(""), R"("")");
  EXPECT_EQ(json_string("qsv"), R"("qsv")");
  EXPECT_EQ(json_string(R"(a"b\c)"), R"("a\"b\\c")");
  EXPECT_EQ(json_string(std::string("\n\x1f\0/", 4)), R"("\u000a\u001f\u0000/")");
  // 0x7F and the two UTF-8 bytes pass through unchanged.
  EXPECT_EQ(json_string("\x7f\xc3\xa9"), "\"\x7f\xc3\xa9\"");
}

TEST(EncoderReport, SummaryPerCodec) {
  // This row still states "Supported", but with validated at 31 instead of 63 its effective
  // support is unknown, and the summary uses the effective value.
  const Json unknownHevc = changed(matrix_row("hevc"), "validated", 31);
  const Json unsupportedHevc = changed(matrix_row("hevc"), "support", "Unsupported");
  // Same profile on a different GPU, so it counts or not depending on the GPU filter passed to
  // encoder_json.
  const Json elsewhere = changed(matrix_row("av1"), "gpuId", "pci-10de-2684");
  const Json otherProfile = changed(matrix_row("av1"), "fps", 30);
  const Json decodeOnly = changed(matrix_row("av1"), "operation", "decode");
  // One unsupported and one unknown HEVC row: unknown wins over unsupported.
  EXPECT_EQ(encoder_json(rows_of({unsupportedHevc, unknownHevc, elsewhere}), kProfile, "pci-8086-a780"),
            R"([{"codec":"h264","available":null,"support":"Unknown","maxWidth":0,"maxHeight":0},)"
            R"({"codec":"hevc","available":null,"support":"Unknown","maxWidth":0,"maxHeight":0},)"
            R"({"codec":"av1","available":null,"support":"Unknown","maxWidth":0,"maxHeight":0}])");
  // The first supported row decides; without a GPU filter every GPU counts.
  EXPECT_EQ(encoder_json(rows_of({unsupportedHevc, matrix_row("hevc"), unknownHevc, elsewhere, otherProfile,
                                  decodeOnly, changed(matrix_row(), "support", "Unsupported")}),
                         kProfile, ""),
            R"([{"codec":"h264","available":false,"support":"Unsupported","maxWidth":0,"maxHeight":0},)"
            R"({"codec":"hevc","available":true,"support":"Supported","maxWidth":0,"maxHeight":0},)"
            R"({"codec":"av1","available":true,"support":"Supported","maxWidth":0,"maxHeight":0}])");
}

// A complete report at the test profile: qsv rows on an Intel host, "auto",
// with its matching encoder summary.
Json complete() {
  // The order is relied on by index below: 0 is H.264 and supported, 1 is HEVC and unsupported, 2
  // is AV1 in software.
  const auto rows = std::vector<Json>{matrix_row("h264"), changed(matrix_row("hevc"), "support", "Unsupported"),
                                      matrix_row("av1", "software", false)};
  Json report{{"probeComplete", true},   {"selectedGpuId", "pci-8086-a780"}, {"encoderPreference", "auto"},
              {"vendor", 32902},         {"videoCodecMatrix", Json(rows)}};
  // The summary is made from the rows the policy keeps, not from the full matrix. It has to follow
  // the same preference, vendor and GPU as the members above, or the report would contradict
  // itself.
  report["encoders"] = Json::parse(encoder_json(encoder_policy(rows_of(rows), "auto", 32902), kProfile,
                                                "pci-8086-a780"));
  return report;
}

Json row_changed(std::size_t index, const char* key, Json value) {
  Json report = complete();
  // Changes the row only; the summary stays as complete() computed it.
  report["videoCodecMatrix"][index][key] = std::move(value);
  return report;
}

Json member_changed(const char* key, Json value) {
  Json report = complete();
  report[key] = std::move(value);
  return report;
}

TEST(EncoderReport, CompleteReportChecksEachRule) {
  Json padded = complete();
  // The empty member goes in first so that its key, quotes and comma are already counted when the
  // remaining space is measured. Each 'p' then adds one byte, and the text ends exactly at the
  // limit.
  padded["padding"] = "";
  padded["padding"] = std::string(kReportLimit - padded.dump().size(), 'p');
  Json tooLong = padded;
  // One byte more than the longest accepted report.
  tooLong["padding"] = padded["padding"].get<std::string>() + "p";
  Json noEncoders = complete();
  noEncoders.erase("encoders");
  // With "gstreamer:auto" no single GPU is named, while the row keeps its own gpuId. The summary
  // is therefore built with an empty GPU filter; filtering by the selected name would match no
  // row.
  Json gstreamer = complete();
  gstreamer["encoderPreference"] = "gstreamer";
  gstreamer["selectedGpuId"] = "gstreamer:auto";
  gstreamer["videoCodecMatrix"] = Json::array({matrix_row("h264", "vah264enc")});
  gstreamer["encoders"] = Json::parse(encoder_json(rows_of({matrix_row("h264", "vah264enc")}), kProfile, ""));
  Json tooManyRows = complete();
  // At nearly 300 bytes a row, 193 rows come to roughly 57,000 bytes, below the size limit of
  // 65,536, so the number of rows is what gets this report refused.
  tooManyRows["videoCodecMatrix"] = Json(std::vector<Json>(193, matrix_row("h264", "software", false)));
  // A report may leave out its summary, so removing it avoids having to rebuild one for the new
  // rows.
  tooManyRows.erase("encoders");
  Json mostRows = tooManyRows;
  // Dropping one of the 193 rows leaves 192, the largest count tested as accepted.
  mostRows["videoCodecMatrix"].erase(0);

  struct Case {
    const char* name;
    Json report;
    bool expected;
  };
  // Each refused report departs from an accepted one in the point its name gives. "validated 31"
  // is a row that states support its bits do not prove, and "support word unknown" is a word that
  // reads as unknown; a complete report may contain neither.
  const Case cases[] = {
      {"complete", complete(), true},
      {"without encoders", noEncoders, true},
      {"65,536 bytes", padded, true},
      {"192 rows", mostRows, true},
      {"gstreamer:auto with its preference", gstreamer, true},
      // 1: size
      {"65,537 bytes", tooLong, false},
      // 2: own members
      {"probe incomplete", member_changed("probeComplete", false), false},
      {"empty selectedGpuId", member_changed("selectedGpuId", ""), false},
      // 3: matrix
      {"row at another profile", row_changed(0, "bitrate", 10'000'000), false},
      {"no rows", member_changed("videoCodecMatrix", Json::array()), false},
      {"193 rows", tooManyRows, false},
      // 4: pending probes and long texts
      {"Probe pending", row_changed(1, "reason", "Probe pending"), false},
      {"gpuId of 257 bytes", row_changed(2, "gpuId", std::string(257, 'g')), false},
      {"reason of 4097 bytes", row_changed(1, "reason", std::string(4097, 'r')), false},
      // 5: hardware flags
      {"software marked hardware", row_changed(2, "hardware", true), false},
      {"qsv marked software", row_changed(1, "hardware", false), false},
      // 6: stated support
      {"validated 31", row_changed(0, "validated", 31), false},
      {"support word unknown", row_changed(2, "support", "Maybe"), false},
      // 7: vendor and preference
      {"negative vendor", member_changed("vendor", -1), false},
      {"unknown preference", member_changed("encoderPreference", "x264"), false},
      // 8: gstreamer:auto
      {"gstreamer:auto with preference auto", member_changed("selectedGpuId", "gstreamer:auto"), false},
      // 9: encoders
      {"changed encoders", [] {
         Json report = complete();
         // Entry 1 is HEVC, whose row is unsupported, so the true summary says false here.
         report["encoders"][1]["available"] = true;
         return report;
       }(), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(complete_report(c.report.dump(), kProfile), c.expected) << c.name;
  // A zero profile and a cut-off text both give false instead of an exception.
  EXPECT_FALSE(complete_report(complete().dump(), ZYLCodecProfile{}));
  EXPECT_FALSE(complete_report("{", kProfile));
}

// These numbers describe the same profile as kProfile, with 20 megabits standing for 20,000,000
// bits per second. Changing one of them makes the request disagree with the rows of complete().
Json evidence_request() {
  return Json{{"product", "ZYL Stream Receiver"}, {"protocolVersion", 3},   {"command", "encoderCapabilities"},
              {"capabilityVersion", 1},           {"codec", "auto"},        {"receiverId", "player-3"},
              {"hostId", "host-7"},               {"sessionWidth", 1920},   {"sessionHeight", 1080},
              {"sessionFps", 60},                 {"bitDepth", 8},          {"bitrateMbps", 20},
              {"lowLatency", true},               {"hdr", false},           {"chroma444", false}};
}

TEST(EncoderReport, EvidenceReplacesTheSummary) {
  Json stale = complete();
  const Json expected = stale["encoders"];
  // Emptying the summary proves that the result is computed again from the rows and not copied
  // from the incoming report.
  stale["encoders"] = Json::array();
  EXPECT_EQ(encoder_evidence(stale, evidence_request())["encoders"], expected);

  EXPECT_EQ(outcome([] { encoder_evidence(member_changed("videoCodecMatrix", 5), evidence_request()); }), "plain");
  EXPECT_EQ(outcome([] { encoder_evidence(row_changed(0, "reason", "Probe pending"), evidence_request()); }),
            "plain");
  EXPECT_EQ(outcome([] { encoder_evidence(member_changed("vendor", "intel"), evidence_request()); }), "plain");
  Json otherFps = evidence_request();
  // The rows were measured at 60 frames per second, so they are no evidence for a request at 30.
  otherFps["sessionFps"] = 30;
  EXPECT_EQ(outcome([&] { encoder_evidence(complete(), otherFps); }), "plain");
  // The request still asks for 30, yet the error is now about the request itself: it is checked
  // before the report is compared with it.
  otherFps["codec"] = "hevc";
  EXPECT_EQ(outcome([&] { encoder_evidence(complete(), otherFps); }), "Invalid capability request");
}

}  // namespace
}  // namespace zyl::video
