// The benchmark's grading table, its stream profile and its cast body.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "stream-host/service/tv_benchmark_steps.hpp"

namespace zyl::host {
namespace {

TEST(TVBenchmarkSteps, GradingTakesTheFirstRowThatMatches) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    bool frames;
    double fps;
    double loss;
    std::int64_t queue;
    TVBenchmarkGrade grade;
    const char* note;
  };
  const Case cases[] = {
      {true, 54, 0.5, 2, TVBenchmarkGrade::recommended, "Stabil"},
      {true, 53.9, 0.5, 2, TVBenchmarkGrade::limited, "FPS di bawah target"},
      {true, 54, 0.5, 3, TVBenchmarkGrade::limited, "Cadangan performa tipis"},
      {true, 60, 1.0, 0, TVBenchmarkGrade::limited, "Cadangan performa tipis"},
      {true, 45, 2.9, 4, TVBenchmarkGrade::limited, "FPS di bawah target"},
      {true, 44, 0, 0, TVBenchmarkGrade::unsupported, "Decoder kewalahan"},
      {true, 60, 0, 5, TVBenchmarkGrade::unsupported, "Decoder kewalahan"},
      {true, 60, 3.0, 0, TVBenchmarkGrade::unsupported, "Packet loss tinggi"},
      {true, 30, 3.0, 0, TVBenchmarkGrade::unsupported, "Packet loss tinggi"},
      {true, 60, nan, 0, TVBenchmarkGrade::unsupported, "Packet loss tinggi"},
      {true, 0, 0, 0, TVBenchmarkGrade::unsupported, "Decoder tidak menghasilkan frame"},
      {true, -1, 0, 0, TVBenchmarkGrade::unsupported, "Decoder tidak menghasilkan frame"},
      {true, nan, 0, 0, TVBenchmarkGrade::unsupported, "Decoder tidak menghasilkan frame"},
      {false, 60, 0, 0, TVBenchmarkGrade::unsupported, "Decoder tidak menghasilkan frame"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fps) + " fps, " + std::to_string(c.loss) + " %, queue " + std::to_string(c.queue));
    EXPECT_EQ(gradeBenchmark(60, c.frames, c.fps, c.loss, c.queue), (BenchmarkGrading{c.grade, c.note}));
  }
}

TEST(TVBenchmarkSteps, ProgressNamesTheProfileCodecAndBitrate) {
  const auto& profiles = TVBenchmarkProfile::standard();
  ASSERT_EQ(profiles.size(), 4u);
  EXPECT_EQ(benchmarkProgressText(profiles[0]), "Menguji 4K60 · HEVC 45 Mbps…");
  EXPECT_EQ(benchmarkProgressText(profiles[3]), "Menguji 1080p60 · H.264 20 Mbps…");
}

TEST(TVBenchmarkSteps, TheStreamKeepsOnlyTheSourceOfTheUsersProfile) {
  StreamProfile base;
  base.source.mode = StreamSourceMode::window;
  base.audioVolume = 0.8f;
  base.remoteInputEnabled = true;
  base.dynamicRange = StreamDynamicRange::hdr;
  base.colorRange = StreamColorRange::full;
  base.chromaSampling = StreamChromaSampling::yuv444;
  base.microphoneID = "mic";
  base.audioOutputDeviceID = 7;
  base.encryptedMedia = false;
  base.touchControlMode = StreamTouchControlMode::gamepad;
  const TVBenchmarkProfile odd{"odd", 1921, 1, 60, 20, StreamVideoCodec::hevc};

  const auto stream = benchmarkStreamProfile(base, odd);
  StreamProfile expected;
  expected.source = base.source;
  expected.width = 1920;
  expected.height = 2;
  expected.fps = 60;
  expected.bitrateMbps = 20;
  expected.videoCodec = StreamVideoCodec::hevc;
  expected.audioMuted = true;
  expected.videoFECPercentage = 20;
  expected.restoreDisplayAfterStreaming = true;
  EXPECT_EQ(stream, expected);
}

TEST(TVBenchmarkSteps, TheCastBodyHasFourteenMembersAndNoHDRNorRange) {
  StreamProfile stream;
  stream.width = 3840;
  stream.height = 2160;
  stream.fps = 30;
  const auto body = benchmarkCastBody(stream, {"192.168.1.4", "client-1", "Studio", 1234567890123ULL});
  EXPECT_EQ(body, (platform::Json{{"hostAddress", "192.168.1.4"},
                                  {"port", 48300},
                                  {"scalingMode", "fit"},
                                  {"mouseMode", "desktopAbsolute"},
                                  {"clientId", "client-1"},
                                  {"hostName", "Studio"},
                                  {"hostPlatform", "linux"},
                                  {"transportToken", "1234567890123"},
                                  {"touchControlMode", "hidden"},
                                  {"gamepadAvailable", false},
                                  {"width", 3840},
                                  {"height", 2160},
                                  {"fps", 30},
                                  {"requestTakeover", false}}));
}

}  // namespace
}  // namespace zyl::host
