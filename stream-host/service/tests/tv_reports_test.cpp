// The network, audio and speaker tests' arithmetic and answer readers.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "stream-host/service/host_service_error.hpp"
#include "stream-host/service/tv_reports.hpp"

namespace zyl::host {
namespace {

using platform::Json;

platform::Bytes bytes(const std::string& text) { return {text.begin(), text.end()}; }

// "" when `call` passes, else the receiver refusal's text or "json".
template <class Call>
std::string failure(Call call) {
  try {
    call();
  } catch (const HostServiceError& error) {
    return error.text();
  } catch (const platform::JsonError&) {
    return "json";
  }
  return "";
}

TEST(TVReports, UploadSpeedAndSafeBitrate) {
  struct Case {
    double seconds;
    double speed;
    std::int64_t safe;
  };
  const Case cases[] = {
      {4.0, 8.388608, 5},
      {0.1, 335.54432, 100},
      {0.0, 33554.432, 100},  // faster than a millisecond counts as one
      {20.0, 1.6777216, 3},
      {5.0, 6.7108864, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_NEAR(uploadSpeedMbps(c.seconds), c.speed, 1e-9);
    EXPECT_EQ(safeBitrateMbps(uploadSpeedMbps(c.seconds)), c.safe);
  }
}

TEST(TVReports, TheNetworkAnswerMustCountEveryByte) {
  EXPECT_EQ(networkTestPayload(), platform::Bytes(4'194'304, 0x53));
  const std::string incomplete = "Receiver tidak menerima seluruh data uji";
  const std::pair<const char*, std::string> cases[] = {
      {R"({"receivedBytes":4194304})", ""},
      {R"({"receivedBytes":4194303})", incomplete},
      {R"({"receivedBytes":4194304.0})", incomplete},
      {R"({"receivedBytes":"4194304"})", incomplete},
      {R"({"received":4194304})", incomplete},
      {R"([4194304])", incomplete},
      {"not json", "json"},
  };
  for (const auto& [answer, expected] : cases) {
    SCOPED_TRACE(answer);
    EXPECT_EQ(failure([&] { checkNetworkAnswer(bytes(answer)); }), expected);
  }
}

TEST(TVReports, TheNetworkReportTakesWhatTheReceiverStates) {
  struct Case {
    const char* capabilities;
    std::string transport;
    std::optional<double> reported;
  };
  const Case cases[] = {
      {R"({"device":"TV"})", "unknown", std::nullopt},
      {R"({"network":"wifi"})", "unknown", std::nullopt},
      {R"({"network":{"transport":"wifi","downstreamKbps":250000}})", "wifi", 250.0},
      {R"({"network":{"transport":"ethernet","downstreamKbps":1}})", "ethernet", 0.001},
      {R"({"network":{"transport":5,"downstreamKbps":0}})", "unknown", std::nullopt},
      {R"({"network":{"downstreamKbps":1500.5}})", "unknown", std::nullopt},
      {R"({"network":{"downstreamKbps":-4}})", "unknown", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capabilities);
    const auto report = networkReport(networkMember(bytes(c.capabilities)), std::chrono::nanoseconds(12'345'678),
                                      std::chrono::seconds(4));
    EXPECT_EQ(report, (NetworkTestReport{8.388608, 12.345678, 5, c.transport, c.reported}));
  }
  EXPECT_EQ(failure([] { (void)networkMember(bytes("<html>")); }), "json");
}

EngineTelemetry idle() {
  EngineTelemetry telemetry;
  telemetry.state = "ready";
  telemetry.audioUnderruns = 3;  // not counted outside a stream
  return telemetry;
}

EngineTelemetry streaming(std::uint32_t underruns) {
  EngineTelemetry telemetry;
  telemetry.state = "streaming";
  telemetry.audioUnderruns = underruns;
  telemetry.audioChannels = 6;
  telemetry.audioBufferedMs = 42.25;
  return telemetry;
}

TEST(TVReports, AudioAdviceFollowsTheRouteAndTheStream) {
  const std::string speakerTest = "Jalankan Uji Speaker untuk memastikan urutan kanal pada jalur aktif.";
  struct Case {
    const char* audio;
    EngineTelemetry telemetry;
    std::vector<std::string> advice;
  };
  const Case cases[] = {
      {R"({"route":"arc","pcmMaxChannels":2})", idle(),
       {"Pilih Auto, Pass-through, atau Bitstream pada pengaturan audio TV.",
        "Pastikan kabel terhubung ke port HDMI ARC/eARC pada TV dan receiver."}},
      {R"({"route":"arc","pcmMaxChannels":6})", idle(), {speakerTest}},
      {R"({"route":"hdmi","pcmMaxChannels":2})", idle(), {speakerTest}},
      {R"({"route":"bluetooth"})", idle(),
       {"Gunakan HDMI ARC/eARC atau USB Audio untuk surround dan latensi lebih rendah."}},
      {R"({"route":"speaker"})", idle(),
       {"Gunakan HDMI ARC/eARC atau USB Audio untuk surround dan latensi lebih rendah."}},
      {R"({})", idle(), {"Nyalakan soundbar/receiver lalu jalankan analisis ulang."}},
      {R"({"route":"hdmi"})", streaming(0), {speakerTest}},
      {R"({"route":"hdmi"})", streaming(7),
       {speakerTest, "Terdeteksi 7 audio underrun; periksa jaringan dan beban host/Receiver."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.audio);
    const auto document = R"({"audio":)" + std::string(c.audio) + "}";
    EXPECT_EQ(analyzeAudioAnswer(bytes(document), c.telemetry).advice, c.advice);
  }
}

TEST(TVReports, AudioReportReadsTheRouteWithDefaultsAndSummarises) {
  const auto report = analyzeAudioAnswer(
      bytes(R"({"device":"Den TV","audio":{"route":"arc","routeLabel":"HDMI eARC","pcmMaxChannels":6,)"
            R"("trueHd":true,"dts":false,"ac3":true,"eac3Joc":"yes","dtsHd":true}})"),
      idle());
  EXPECT_EQ(report.device, "Den TV");
  EXPECT_EQ(report.route, "arc");
  EXPECT_EQ(report.routeLabel, "HDMI eARC");
  EXPECT_EQ(report.maximumChannels, 6);
  EXPECT_EQ(report.compressedFormats, (std::vector<std::string>{"Dolby Digital", "DTS-HD", "Dolby TrueHD"}));
  EXPECT_EQ(report.summary,
            "TV melaporkan PCM hingga Surround 5.1 melalui HDMI eARC. "
            "Format aktual akan dikonfirmasi ketika streaming berjalan.");

  const auto defaults = analyzeAudioAnswer(bytes(R"({"audio":{"pcmMaxChannels":1}})"), streaming(2));
  EXPECT_EQ(defaults.device, "Android TV");
  EXPECT_EQ(defaults.route, "unknown");
  EXPECT_EQ(defaults.routeLabel, "Tidak diketahui");
  EXPECT_EQ(defaults.maximumChannels, 2);
  EXPECT_TRUE(defaults.compressedFormats.empty());
  EXPECT_EQ(defaults.summary,
            "TV melaporkan PCM hingga Stereo 2.0 melalui Tidak diketahui. "
            "Sesi aktif mengirim Surround 5.1 dengan buffer 42.2 ms dan 2 underrun.");

  for (const auto& [channels, name] : {std::pair{8, "Surround 7.1"}, {12, "Surround 7.1"}, {7, "Surround 5.1"},
                                       {5, "Stereo 2.0"}, {0, "Stereo 2.0"}})
    EXPECT_EQ(channelLayoutName(channels), name);
}

TEST(TVReports, AnAnswerWithoutAnAudioObjectIsRefused) {
  const std::string refusal = "Receiver belum menyediakan analisis audio; perbarui aplikasi TV";
  for (const char* document : {R"({"device":"TV"})", R"({"audio":2})", R"([])", R"("audio")"}) {
    SCOPED_TRACE(document);
    EXPECT_EQ(failure([&] { (void)analyzeAudioAnswer(bytes(document), idle()); }), refusal);
  }
  EXPECT_EQ(failure([&] { (void)analyzeAudioAnswer(bytes("{"), idle()); }), "json");
}

TEST(TVReports, SpeakerChannelsAskedAndPlayed) {
  const std::pair<const char*, std::int64_t> asked[] = {
      {R"({"audio":{"pcmMaxChannels":1}})", 2},
      {R"({"audio":{}})", 2},
      {R"({})", 2},
      {R"({"audio":{"pcmMaxChannels":6}})", 6},
      {R"({"audio":{"pcmMaxChannels":"8"}})", 2},
  };
  for (const auto& [document, channels] : asked) EXPECT_EQ(speakerTestChannels(bytes(document)), channels) << document;
  const std::pair<const char*, std::int64_t> played[] = {
      {R"({"channels":6})", 6}, {R"({})", 2}, {R"({"channels":"6"})", 2}, {R"([6])", 2}};
  for (const auto& [answer, channels] : played) EXPECT_EQ(speakerChannelsPlayed(bytes(answer)), channels) << answer;
  EXPECT_EQ(failure([] { (void)speakerChannelsPlayed(bytes("")); }), "json");
}

}  // namespace
}  // namespace zyl::host
