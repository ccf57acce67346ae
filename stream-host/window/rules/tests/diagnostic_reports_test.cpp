/*
 * Compares the exact text of the diagnostic reports (recovery, encoder, network, audio and speaker
 * layout) with literal strings, so a changed separator, line break or rounding fails here. The
 * tests build report values by hand and pass them to the formatting functions, with no device or
 * network involved. The wording depends on the language chosen through HostLocalization, which is
 * shared by the whole process, so the fixture sets it around each test.
 */
#include "stream-host/window/rules/diagnostic_reports.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {
namespace {

// The selected language outlives a test. Starting in English and handing back Indonesian lets a
// test switch language halfway without restoring it.
class DiagnosticReportsTest : public ::testing::Test {
 protected:
  void SetUp() override { HostLocalization::select(HostLanguagePreference::english); }
  void TearDown() override { HostLocalization::select(HostLanguagePreference::indonesian); }
};

TEST_F(DiagnosticReportsTest, RecoveryAddsTheMillisecondsOnlyWhenThereAreSome) {
  struct Case {
    double milliseconds;
    HostLanguagePreference language;
    const char* expected;
  };
  const Case cases[] = {
      {0, HostLanguagePreference::english, "Recovered."},
      {-1, HostLanguagePreference::english, "Recovered."},
      {12.5, HostLanguagePreference::english, "Recovered. · 12.5 ms"},
      // No locale: a full stop in Indonesian too.
      {12.5, HostLanguagePreference::indonesian, "Recovered. · 12.5 ms"},
      {std::numeric_limits<double>::infinity(), HostLanguagePreference::english, "Recovered. · inf ms"},
      {std::numeric_limits<double>::quiet_NaN(), HostLanguagePreference::english, "Recovered."},
  };
  // Zero, negative and NaN durations all leave the message bare, while infinity is printed. That
  // is what a plain "greater than zero" check gives, because NaN fails such a comparison.
  for (const auto& c : cases) {
    HostLocalization::select(c.language);
    RecoveryProbeReport report;
    report.message = "Recovered.";
    report.recoveryMilliseconds = c.milliseconds;
    EXPECT_EQ(recoveryText(report), c.expected) << c.milliseconds;
  }
}

TEST_F(DiagnosticReportsTest, EncoderReportJoinsOneBlockPerResultAndCountsTheAvailable) {
  const std::vector<EncoderProbeResult> results = {
      {"H.264 software encoder", true, "libx264 (software)"}, {"HEVC encoder", false, "No session"},
      {"Decode AV1", true, "dav1d"},  {"Encode AV1", false, ""},
      {kDisplayModeMatching, true, "Keep the current mode"},
  };
  // A block is the status and name, a newline, then the detail, and blocks are joined by a blank
  // line. The newline stays when the detail is empty, so "Encode AV1" is followed by three
  // newlines: its own and the two of the separator.
  EXPECT_EQ(encoderReport(results),
            "PASSED · H.264 software encoder\nlibx264 (software)\n\nFAILED · HEVC encoder\nNo session\n\n"
            "PASSED · Decode AV1\ndav1d\n\nFAILED · Encode AV1\n\n\nPASSED · Display mode matching\n"
            "Keep the current mode");
  // Available results first, then the total: three of the five have the flag set.
  EXPECT_EQ(encoderCounts(results), (EncoderCounts{3, 5}));
  EXPECT_EQ(encoderReport({}), "");
  EXPECT_EQ(encoderCounts({}), (EncoderCounts{0, 0}));
  HostLocalization::select(HostLanguagePreference::indonesian);
  // The status word is translated; the result's name and detail pass through as given.
  EXPECT_EQ(encoderReport({results[1]}), "GAGAL · HEVC encoder\nNo session");
}

TEST_F(DiagnosticReportsTest, NetworkReportAddsTheReceiversLinkOnlyWhenReported) {
  NetworkTestReport report{123.456, 4.25, 74, "wifi", std::nullopt};
  const std::string base =
      "This computer → Receiver: 123.5 Mbps\nControl RTT: 4.2 ms\nConnection: wifi\n"
      "Suggested maximum target bitrate: 74 Mbps";
  // 123.456 rounds to 123.5. 4.25 is exactly representable and lies halfway, so it goes to the
  // even digit and prints 4.2.
  EXPECT_EQ(networkReport(report), base);
  report.reportedMbps = 866.7;
  EXPECT_EQ(networkReport(report), base + "\nAndroid-reported link: 866.7 Mbps");
  HostLocalization::select(HostLanguagePreference::indonesian);
  // Here the decimal mark does follow the language, giving 123,5, unlike the recovery text above.
  EXPECT_EQ(networkReport(report),
            "Komputer ini → Receiver: 123,5 Mbps\nRTT kontrol: 4,2 ms\nKoneksi: wifi\n"
            "Saran target bitrate maksimum: 74 Mbps\nLink dilaporkan Android: 866,7 Mbps");
}

AudioAnalysisReport analysis() {
  AudioAnalysisReport report;
  report.device = "Living room TV";
  report.route = "hdmi_arc";
  report.routeLabel = "HDMI ARC";
  report.maximumChannels = 6;
  report.compressedFormats = {"AC3", "E-AC3"};
  report.summary = "The TV reports 5.1.";
  report.advice = {"Use 5.1.", "Check the receiver."};
  return report;
}

CoreAudioInfo::OutputDevice speakers(double rate) {
  return {7, "alsa_output.hdmi", "HDMI speakers", true, 2, rate, "HDMI"};
}

TEST_F(DiagnosticReportsTest, AudioReportNamesTheOutputTheCaptureAndNumberedAdvice) {
  const std::string tail =
      "\n\nDevice: Living room TV\nPath: HDMI ARC\nMaximum PCM: 6 channels\nCompressed formats: AC3, E-AC3\n\n"
      "The TV reports 5.1.\n\n1. Use 5.1.\n2. Check the receiver.";
  struct Case {
    // Without an output the report names the Linux default and drops the capture line, so the
    // endpoint flag has no effect in that case.
    std::optional<CoreAudioInfo::OutputDevice> output;
    bool endpoint;
    std::string head;
  };
  // The rate is shown in whole hertz: 44099.5 becomes 44100, 48000.49 becomes 48000, and NaN
  // becomes 0. The expected capture text is looked up after SetUp has run, so it is in English
  // like the report.
  const Case cases[] = {
      {std::nullopt, true, "This computer's output: Linux default"},
      {speakers(44'099.5), true,
       "This computer's output: HDMI speakers · HDMI · 2 channels · 44100 Hz\nCapture: " +
           Tr("mac_audio_capture_endpoint")},
      {speakers(48'000.49), false,
       "This computer's output: HDMI speakers · HDMI · 2 channels · 48000 Hz\nCapture: " +
           Tr("mac_audio_capture_system")},
      {speakers(std::numeric_limits<double>::quiet_NaN()), true,
       "This computer's output: HDMI speakers · HDMI · 2 channels · 0 Hz\nCapture: " +
           Tr("mac_audio_capture_endpoint")},
  };
  for (const auto& c : cases) EXPECT_EQ(audioReport(analysis(), c.output, c.endpoint), c.head + tail) << c.head;

  auto bare = analysis();
  bare.compressedFormats.clear();
  bare.advice.clear();
  // An empty format list is spelled out as "Not reported", but empty advice leaves the blank line
  // after the summary in place, so the text ends in two newlines.
  EXPECT_EQ(audioReport(bare, std::nullopt),
            "This computer's output: Linux default\n\nDevice: Living room TV\nPath: HDMI ARC\nMaximum PCM: 6 channels\n"
            "Compressed formats: Not reported\n\nThe TV reports 5.1.\n\n");
}

TEST_F(DiagnosticReportsTest, SpeakerLayoutFollowsTheChannelCount) {
  // A layout applies from its own channel count up to the next one: 5 still falls to stereo, 7 to
  // 5.1, and 12 stays at 7.1.
  const std::pair<std::int64_t, const char*> cases[] = {
      {2, "Stereo 2.0"},   {5, "Stereo 2.0"},   {6, "Surround 5.1"},
      {7, "Surround 5.1"}, {8, "Surround 7.1"}, {12, "Surround 7.1"},
  };
  for (const auto& [channels, layout] : cases) EXPECT_EQ(speakerLayout(channels), layout) << channels;
}

}  // namespace
}  // namespace zyl::host
