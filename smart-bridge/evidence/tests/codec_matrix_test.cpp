/*
 * Feeds small JSON reports to the matrix parser and checks what comes back: the rows as read, the
 * support each row really earns, which GStreamer encoder names count, and which rows survive an
 * encoder preference. Rows start as the good row from matrix_rows.hpp with one member altered, so
 * a failure points at a single rule. The text parser is tested on broken input, while the later
 * tests hand over a ready JSON object. The policy test runs one fixed list of rows through several
 * preferences and vendors.
 */
#include "smart-bridge/evidence/codec_matrix.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "matrix_rows.hpp"
#include "smart-bridge/media/media_rules.hpp"

namespace zyl::video {
namespace {

using platform::Json;
using test::changed;
using test::matrix_row;

Json report(Json rows) { return Json{{"videoCodecMatrix", std::move(rows)}}; }

TEST(CodecMatrix, ReadsRowsAndNeverThrows) {
  // Two rows with different codecs and operations, so the checks below would also notice rows that
  // were swapped or merged.
  const CodecMatrix matrix = parse_matrix(report(Json::array({matrix_row(), changed(matrix_row("av1"), "operation",
                                                                                           "decode")}))
                                              .dump());
  // These are ASSERTs because the lines below index the rows, and continuing with too few would
  // read past the end of the vector.
  ASSERT_TRUE(matrix.valid);
  ASSERT_EQ(matrix.rows.size(), 2u);
  EXPECT_EQ(matrix.rows[0].codec, h264);
  EXPECT_EQ(matrix.rows[0].backend, "qsv");
  EXPECT_EQ(matrix.rows[0].stated, ZYLCodecSupportSupported);
  EXPECT_TRUE(same_profile(matrix.rows[0].profile, test::kProfile));
  EXPECT_TRUE(matrix.rows[1].decode);
  EXPECT_EQ(matrix.rows[1].codec, av1);

  Json missing = matrix_row();
  missing.erase("reason");
  // Apart from the whole-text cases, each entry spoils one thing in a good row. 4294967296 is
  // 2^32, one more than a 32-bit bitrate can hold. 60.0 equals 60 but is a floating-point value,
  // and an hdr of 0 is a number where a boolean belongs. The last text is well-formed JSON nested
  // 100 deep, which has to come back as invalid without an exception.
  const std::string refused[] = {
      "not json",
      "[]",
      R"({"videoCodecMatrix":{}})",
      report(Json::array({changed(matrix_row(), "codec", "vp9")})).dump(),
      report(Json::array({changed(matrix_row(), "operation", "probe")})).dump(),
      report(Json::array({changed(matrix_row(), "width", -1)})).dump(),
      report(Json::array({changed(matrix_row(), "bitrate", 4294967296ULL)})).dump(),
      report(Json::array({changed(matrix_row(), "fps", 60.0)})).dump(),
      report(Json::array({changed(matrix_row(), "hdr", 0)})).dump(),
      report(Json::array({changed(matrix_row(), "gpu", 5)})).dump(),
      report(Json::array({missing})).dump(),
      std::string(100, '[') + std::string(100, ']'),
  };
  for (const auto& text : refused) {
    // A bad row makes the whole matrix invalid and leaves it empty, so a caller cannot pick up
    // rows from a refused report.
    const CodecMatrix bad = parse_matrix(text);
    EXPECT_FALSE(bad.valid) << text;
    EXPECT_TRUE(bad.rows.empty()) << text;
  }
  // An unfamiliar support word still reads, as unknown.
  EXPECT_EQ(parse_matrix(report(Json::array({changed(matrix_row(), "support", "Maybe")})).dump()).rows.at(0).stated,
            ZYLCodecSupportUnknown);
}

TEST(CodecMatrix, EffectiveSupportOfARow) {
  struct Case {
    const char* name;
    Json row;
    ZYLCodecSupport expected;
  };
  // The support a row states is not enough. validated 31 (0x1F) lacks the bit of value 32 that 63
  // (0x3F) has, so the row drops to unknown, while 0x7F holds those six bits plus one more and
  // still passes: the bits are tested as a mask, not for equality. Missing backend or gpuId also
  // gives unknown, except that a software row needs no gpuId.
  const Case cases[] = {
      {"proven", matrix_row(), ZYLCodecSupportSupported},
      {"stated unsupported", changed(matrix_row(), "support", "Unsupported"), ZYLCodecSupportUnsupported},
      {"malformed profile", changed(matrix_row(), "width", 0), ZYLCodecSupportUnsupported},
      {"stated unknown", changed(matrix_row(), "support", "Unknown"), ZYLCodecSupportUnknown},
      {"validated 31", changed(matrix_row(), "validated", 31), ZYLCodecSupportUnknown},
      {"validated with extra bits", changed(matrix_row(), "validated", 0x7F), ZYLCodecSupportSupported},
      {"no backend", changed(matrix_row(), "backend", ""), ZYLCodecSupportUnknown},
      {"hardware without gpuId", changed(matrix_row(), "gpuId", ""), ZYLCodecSupportUnknown},
      {"software without gpuId", changed(matrix_row("h264", "software", false), "gpuId", ""),
       ZYLCodecSupportSupported},
  };
  for (const auto& c : cases) {
    const CodecMatrix matrix = parse_matrix_object(report(Json::array({c.row})));
    // A width of 0 still parses here, unlike the -1 in the test above. It fails later, as an
    // unsupported row rather than as a refused matrix.
    ASSERT_TRUE(matrix.valid) << c.name;
    EXPECT_EQ(matrix.rows[0].support(), c.expected) << c.name;
  }
}

TEST(CodecMatrix, GstreamerElements) {
  // Four prefixes times three codecs give twelve accepted names, for example "nvautogpu" + "h265"
  // + "enc".
  for (const char* prefix : {"nv", "nvautogpu", "va", "qsv"})
    for (const char* codec : {"h264", "h265", "av1"})
      EXPECT_TRUE(gstreamer_encoder(std::string(prefix) + codec + "enc")) << prefix << codec;
  // Near misses: the spelling "hevc" instead of "h265", a missing or extra ending, a decoder,
  // another prefix and a capital letter. The whole name must match, with case.
  for (const char* name : {"", "enc", "nvenc", "nvhevcenc", "x264enc", "vah264", "vah264encx", "nvautogpuh264",
                           "qsvh265dec", "Nvh264enc", "vaapih264enc"})
    EXPECT_FALSE(gstreamer_encoder(name)) << name;
}

TEST(CodecMatrix, EncoderPolicyKeepsWhatThePreferenceAdmits) {
  // The order of these cells matters, since the expected lists below name the surviving rows in
  // this same order.
  std::vector<Json> cells = {
      matrix_row("h264", "qsv"),       matrix_row("hevc", "qsv"),          matrix_row("h264", "mediafoundation"),
      matrix_row("hevc", "mediafoundation"), matrix_row("h264", "nvenc"),  matrix_row("av1", "amf"),
      matrix_row("h264", "VideoToolbox"),    matrix_row("h264", "nvh264enc"),
      matrix_row("hevc", "vah265enc", false), matrix_row("h264", "software", false),
      changed(matrix_row("hevc", "software", false), "operation", "decode"),
  };
  const auto rows = parse_matrix_object(report(Json(cells))).rows;
  // Turns each surviving row into text such as "h264/qsv", with "/decode" added for a decode row,
  // so a failed comparison prints readable names.
  const auto kept = [&](std::string_view preference, std::uint64_t vendor) {
    std::vector<std::string> names;
    for (const auto& row : encoder_policy(rows, preference, vendor))
      names.push_back(std::string(codec_name(row.codec)) + "/" + row.backend + (row.decode ? "/decode" : ""));
    return names;
  };
  using Names = std::vector<std::string>;
  // The policy filters encoders; the decode row comes through under each preference tried here,
  // even when no encoder is left.
  const Names decode{"hevc/software/decode"};
  struct Case {
    const char* preference;
    std::uint64_t vendor;
    Names expected;
  };
  // With "auto" the vendor picks the backend: 0x10DE keeps nvenc and drops qsv. Vendor 32902
  // (0x8086) keeps the mediafoundation row for H.264 but not for HEVC, whereas the unfamiliar
  // 0x1234 keeps both. A named preference overrides the vendor, as "qsv" with 0x10DE shows.
  // "mediacodec" matches no encoder row, so the decode row alone remains.
  const Case cases[] = {
      {"auto", 32902, {"h264/qsv", "hevc/qsv", "h264/mediafoundation", "hevc/software/decode"}},
      {"auto", 0x10DE, {"h264/nvenc", "hevc/software/decode"}},
      {"auto", 0x1002, {"av1/amf", "hevc/software/decode"}},
      {"auto", 0x106B, {"h264/VideoToolbox", "hevc/software/decode"}},
      {"auto", 0x1234, {"h264/mediafoundation", "hevc/mediafoundation", "hevc/software/decode"}},
      {"qsv", 0x10DE, {"h264/qsv", "hevc/qsv", "hevc/software/decode"}},
      {"software", 32902, {"h264/software", "hevc/software/decode"}},
      // Only hardware rows of a known element; the VA row here claims software.
      {"gstreamer", 32902, {"h264/nvh264enc", "hevc/software/decode"}},
      {"mediacodec", 32902, decode},
  };
  for (const auto& c : cases) EXPECT_EQ(kept(c.preference, c.vendor), c.expected) << c.preference << " " << c.vendor;
}

}  // namespace
}  // namespace zyl::video
