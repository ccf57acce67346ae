/*
 * Checks the texts, tones and verdicts shown for a TV benchmark and for the longer stability test.
 * Small builders make a report or a single result, and the tests then change one part at a time
 * and compare the exact wording. The selected language is shared state that outlives a test, so
 * the fixture sets it around each one. Numbers must print the same in both languages, while labels
 * may be translated.
 */
#include "stream-host/window/rules/receiver_benchmark_texts.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {
namespace {

// The expected strings are mostly English, so English is selected before each test. Indonesian is
// selected again afterwards, whatever language the test body switched to.
class ReceiverBenchmarkTextsTest : public ::testing::Test {
 protected:
  void SetUp() override { HostLocalization::select(HostLanguagePreference::english); }
  void TearDown() override { HostLocalization::select(HostLanguagePreference::indonesian); }
};

// Builds one result from an index into the standard profile list. Tests that look only at the
// grade and note leave the index at 0.
TVBenchmarkResult result(TVBenchmarkGrade grade, std::string note, std::size_t profile = 0) {
  TVBenchmarkResult r;
  r.profile = TVBenchmarkProfile::standard().at(profile);
  r.grade = grade;
  r.note = std::move(note);
  return r;
}

TEST_F(ReceiverBenchmarkTextsTest, StatusByGradeAndWhetherTheTestCompleted) {
  using G = TVBenchmarkGrade;
  struct Case {
    G grade;
    const char* note;
    BenchmarkStatus expected;
  };
  // The grade decides first, and the note matters only for an unsupported one. A note that begins
  // with "Tidak diuji" means the test did not complete, with or without a reason after it. The
  // notes are Indonesian even while English is selected, because they are matched as data and not
  // shown here.
  const Case cases[] = {
      {G::recommended, "Stabil", {"🟢 Recommended", BenchmarkTone::green}},
      {G::limited, "FPS di bawah target", {"🟡 Limited", BenchmarkTone::orange}},
      {G::unsupported, "Decoder kewalahan", {"🔴 Unsupported", BenchmarkTone::red}},
      {G::unsupported, "Ditolak capability decoder", {"🔴 Unsupported", BenchmarkTone::red}},
      {G::unsupported, "Tidak diuji; TV offline", {"⚪️ Not completed", BenchmarkTone::secondary}},
      {G::unsupported, "Tidak diuji", {"⚪️ Not completed", BenchmarkTone::secondary}},
      {G::unsupported, "TV terputus saat tes", {"⚪️ Not completed", BenchmarkTone::secondary}},
      {G::unsupported, "TV offline", {"⚪️ Not completed", BenchmarkTone::secondary}},
      // Only the whole note counts for these two.
      {G::unsupported, "TV offline lagi", {"🔴 Unsupported", BenchmarkTone::red}},
      {G::unsupported, "Sempat TV terputus saat tes", {"🔴 Unsupported", BenchmarkTone::red}},
      // A recommended grade is never overruled by its note.
      {G::recommended, "Tidak diuji", {"🟢 Recommended", BenchmarkTone::green}},
  };
  for (const auto& c : cases) EXPECT_EQ(benchmarkStatus(result(c.grade, c.note)), c.expected) << c.note;
  // The same kind of result now gives a translated label, which shows that the text follows the
  // language at the time of the call.
  HostLocalization::select(HostLanguagePreference::indonesian);
  EXPECT_EQ(benchmarkStatus(result(G::unsupported, "TV offline")).text, "⚪️ Tidak selesai");
}

// Rates keep one decimal (59.94 becomes 59.9) and losses two (0.126 becomes 0.13). A rate that is
// zero, negative or NaN shows a dash, but a NaN loss is printed as it is. Indonesian normally
// writes a decimal comma, so the loop guards against locale formatting.
TEST_F(ReceiverBenchmarkTextsTest, CellsPrintWithAFullStopInEveryLanguage) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const auto language : {HostLanguagePreference::english, HostLanguagePreference::indonesian}) {
    HostLocalization::select(language);
    EXPECT_EQ(fpsCell(59.94, 60), "59.9/60");
    EXPECT_EQ(fpsCell(0, 60), "—/60");
    EXPECT_EQ(fpsCell(-3, 30), "—/30");
    EXPECT_EQ(fpsCell(nan, 60), "—/60");
    EXPECT_EQ(lossCell(0.126), "0.13%");
    EXPECT_EQ(lossCell(0), "0.00%");
    EXPECT_EQ(lossCell(nan), "nan%");
    EXPECT_EQ(bitrateCell(45), "45 Mbps");
  }
  EXPECT_EQ(codecText(StreamVideoCodec::h264), "H.264");
  EXPECT_EQ(codecText(StreamVideoCodec::hevc), "HEVC");
  // The loop above leaves Indonesian selected, so this label is compared with its translation and
  // not with a fixed string.
  EXPECT_EQ(codecText(StreamVideoCodec::automatic), Tr("mac_codec_automatic"));
}

TEST_F(ReceiverBenchmarkTextsTest, DisplaySummaryShowsTheRateOnlyAboveOne) {
  using D = TVDisplayCapability;
  struct Case {
    std::optional<D> display;
    const char* expected;
  };
  // Rates are rounded to whole numbers, 59.94 to 60 and 119.5 to 120. A rate of exactly 1.0, an
  // absent one and NaN all fail the "above one" check and leave just the size. Without both
  // dimensions nothing is shown, even when a rate is known.
  const Case cases[] = {
      {D{3840, 2160, 59.94}, "3840×2160 @ 60 Hz"},
      {D{1920, 1080, 119.5}, "1920×1080 @ 120 Hz"},
      {D{3840, 2160, 1.0}, "3840×2160"},
      {D{3840, 2160, std::nullopt}, "3840×2160"},
      {D{3840, 2160, std::numeric_limits<double>::quiet_NaN()}, "3840×2160"},
      {D{3840, std::nullopt, 60.0}, "Not reported"},
      {D{std::nullopt, 2160, 60.0}, "Not reported"},
      {std::nullopt, "Not reported"},
  };
  for (const auto& c : cases) EXPECT_EQ(displaySummary(c.display), c.expected) << c.expected;
}

// One decoder is filled in step by step. Lack of support hides everything else, a supported
// decoder without a name reads "Not found", and the limit appears only once both width and height
// are set.
TEST_F(ReceiverBenchmarkTextsTest, DecoderSummaryNamesTheDecoderAndItsClaimedLimit) {
  TVDecoderCapability decoder;
  EXPECT_EQ(decoderSummary(decoder), "unavailable");
  decoder.supported = true;
  EXPECT_EQ(decoderSummary(decoder), "Not found");
  decoder.decoder = "c2.amlogic.hevc.decoder";
  decoder.maxWidth = 3840;
  EXPECT_EQ(decoderSummary(decoder), "c2.amlogic.hevc.decoder");
  decoder.maxHeight = 2160;
  EXPECT_EQ(decoderSummary(decoder), "c2.amlogic.hevc.decoder · claimed limit 3840×2160");
}

// A report with mixed grades: one unsupported, one limited and two recommended. The HEVC decoder
// keeps its defaults and therefore reads as unavailable in the body.
TVBenchmarkReport fourResults() {
  TVBenchmarkReport report;
  report.capabilities.device = "Living room TV";
  report.capabilities.apiLevel = 31;
  report.capabilities.h264.supported = true;
  report.capabilities.h264.decoder = "c2.h264";
  report.capabilities.display = TVDisplayCapability{3840, 2160, 59.94};
  report.results = {result(TVBenchmarkGrade::unsupported, "Packet loss tinggi", 0),
                    result(TVBenchmarkGrade::limited, "FPS di bawah target", 1),
                    result(TVBenchmarkGrade::recommended, "Stabil", 2),
                    result(TVBenchmarkGrade::recommended, "Stabil", 3)};
  return report;
}

TEST_F(ReceiverBenchmarkTextsTest, TitleBodyAndRecommendation) {
  auto report = fourResults();
  EXPECT_EQ(benchmarkTitle(report), "TV benchmark results · Living room TV");
  EXPECT_EQ(benchmarkBody(report),
            "Display: 3840×2160 @ 60 Hz\nH.264 decoder: c2.h264\nHEVC decoder: unavailable\nAndroid API level: 31");
  // Two results are recommended, yet the text names a single profile.
  EXPECT_EQ(recommendationText(report), (BenchmarkStatus{"Recommendation: 1440p60 · H.264 · 36 Mbps",
                                                         BenchmarkTone::green}));
  // With no passing result the text carries the secondary tone, not the red of a single
  // unsupported result.
  for (auto& r : report.results) r.grade = TVBenchmarkGrade::unsupported;
  EXPECT_EQ(recommendationText(report),
            (BenchmarkStatus{"No profile passed verification on this TV", BenchmarkTone::secondary}));
}

TEST_F(ReceiverBenchmarkTextsTest, AccessoryHeightAndPhaseTexts) {
  // The height is 82 plus 28 for each row: 82 + 3 × 28 = 166 and 82 + 4 × 28 = 194.
  EXPECT_EQ(benchmarkAccessoryHeight(3), 166);
  EXPECT_EQ(benchmarkAccessoryHeight(4), 194);
  EXPECT_EQ(benchmarkAccessoryHeight(0), 82);
  EXPECT_EQ(benchmarkPhase(2, 4), "●  TEST 2/4");
  EXPECT_EQ(stabilityPhase(0), "●  STABILITY 0/180");
  EXPECT_EQ(stabilityPhase(37), "●  STABILITY 37/180");
}

TEST_F(ReceiverBenchmarkTextsTest, StabilityProgressPrintsUnsignedFieldsUnsigned) {
  EngineTelemetry t;
  t.receiverFPS = 59.96;
  t.lossPercent = 0.126;
  t.decoderQueue = 1;
  t.receiverMaximumDecoderQueue = 3;
  t.receiverThermalStatus = 2;
  // This is above 2,147,483,647, the largest signed 32-bit value, so passing it through a signed
  // int would print a negative number.
  t.receiverAvailableMemoryMB = 4'000'000'000u;
  const auto expected =
      "Stabilitas 12/180 dtk · 60.0 FPS · loss 0.13% · queue 3 · thermal 2 · RAM TV 4000000000 MiB";
  // The queue figure is the larger of the current and the maximum value: 1 and 3 give 3 here, and
  // 4 and 3 give 4 below. The line reads the same in both languages.
  EXPECT_EQ(stabilityProgress(12, t), expected);
  HostLocalization::select(HostLanguagePreference::indonesian);
  EXPECT_EQ(stabilityProgress(12, t), expected);
  t.receiverFPS = std::numeric_limits<double>::quiet_NaN();
  t.decoderQueue = 4;
  EXPECT_EQ(stabilityProgress(1, t),
            "Stabilitas 1/180 dtk · nan FPS · loss 0.13% · queue 4 · thermal 2 · RAM TV 4000000000 MiB");
}

// A report that passes the verdict. Cases start from it and change one field, so a failing case
// points at that field.
StabilityTestReport passing() {
  StabilityTestReport r;
  r.durationSeconds = 180;
  r.targetFPS = 60;
  r.averageReceiverFPS = 59.5;
  r.minimumReceiverFPS = 55;
  r.maximumLossPercent = 0.5;
  r.maximumDecoderQueue = 2;
  r.disconnects = 0;
  r.maximumThermalStatus = 2;
  r.minimumAvailableMemoryMB = 512;
  return r;
}

TEST_F(ReceiverBenchmarkTextsTest, StabilityVerdictAtEachBound) {
  struct Case {
    const char* what;
    void (*change)(StabilityTestReport&);
    bool passed;
  };
  // The average must reach 90 percent of the target, which is 54 for 60 FPS. NaN fails because
  // comparisons with it are false. Loss must stay below 1.0, while a queue of 2 and a thermal
  // status of 2 still pass. Memory needs at least 192, but 0 means it was not reported and does
  // not fail the test.
  const Case cases[] = {
      {"every figure at its bound", [](StabilityTestReport&) {}, true},
      {"average 54 of 60", [](StabilityTestReport& r) { r.averageReceiverFPS = 54; }, true},
      {"average 53.9 of 60", [](StabilityTestReport& r) { r.averageReceiverFPS = 53.9; }, false},
      {"average NaN", [](StabilityTestReport& r) { r.averageReceiverFPS = std::numeric_limits<double>::quiet_NaN(); },
       false},
      {"memory 191", [](StabilityTestReport& r) { r.minimumAvailableMemoryMB = 191; }, false},
      {"memory 192", [](StabilityTestReport& r) { r.minimumAvailableMemoryMB = 192; }, true},
      {"memory not reported", [](StabilityTestReport& r) { r.minimumAvailableMemoryMB = 0; }, true},
      {"one disconnect", [](StabilityTestReport& r) { r.disconnects = 1; }, false},
      {"loss 1.0", [](StabilityTestReport& r) { r.maximumLossPercent = 1.0; }, false},
      {"loss 0.99", [](StabilityTestReport& r) { r.maximumLossPercent = 0.99; }, true},
      {"queue 3", [](StabilityTestReport& r) { r.maximumDecoderQueue = 3; }, false},
      {"thermal 3", [](StabilityTestReport& r) { r.maximumThermalStatus = 3; }, false},
  };
  for (const auto& c : cases) {
    // A fresh report for each case keeps one change from leaking into the next.
    auto report = passing();
    c.change(report);
    EXPECT_EQ(stabilityVerdict(report), c.passed) << c.what;
    EXPECT_EQ(stabilityVerdictText(report), c.passed ? "PASSED" : "NOT PASSED") << c.what;
  }
}

TEST_F(ReceiverBenchmarkTextsTest, StabilityReportListsTheFiguresInOrder) {
  auto report = passing();
  report.minimumAvailableMemoryMB = 4'000'000'000u;
  // The expected text comes from the same catalog entry, so this checks the values and their
  // order, not the wording. Memory is widened to 64 bits because it would not fit a signed 32-bit
  // number.
  EXPECT_EQ(stabilityReportText(report), HostLocalization::format("mac_stability_report",
                                                                  {std::string("PASSED"), std::int64_t{180}, 59.5,
                                                                   55.0, 0.5, std::int64_t{2}, std::int64_t{2},
                                                                   std::int64_t{4'000'000'000}, std::int64_t{0}}));
  EXPECT_NE(stabilityReportText(report).find("4000000000 MiB"), std::string::npos);
}

}  // namespace
}  // namespace zyl::host
