// The executable's own codec probe worker, started the way the host's
// inspection starts it.
#include <signal.h>

#include <gtest/gtest.h>

#include "stream-host/probes/codec_probes.hpp"
#include "stream-host/probes/probe_worker_runner.hpp"

namespace zyl::host {
namespace {

// Probes whose answers need no codec at all, so that they are the same on
// every machine and under any load.
TEST(ZylStreamCodecProbeWorker, AnswersAsTheProbesInThisProcessDoAndEndsWithTheInspection) {
  const RuntimeCodecProfile plain{1280, 720, 30, 8, 6'000'000, true, false, false, false};
  RuntimeCodecProfile invalid = plain;
  invalid.width = 0;
  RuntimeCodecProfile hdrForSmart{3840, 2160, 60, 10, 50'000'000, true, true, false, true};

  WorkerProbeRunner runner(ZYL_STREAM_EXECUTABLE);
  const auto av1 = runner.probeEncoder(RuntimeVideoCodec::av1, plain, std::nullopt, StreamEncoderMode::hardwareOnly,
                                       std::nullopt);
  EXPECT_EQ(av1, probeEncoder(RuntimeVideoCodec::av1, plain, std::nullopt, StreamEncoderMode::hardwareOnly,
                              std::nullopt));
  EXPECT_EQ(av1.reason, "This ZYL output path does not implement AV1 encoding");
  EXPECT_EQ(runner.probeDecoder(RuntimeVideoCodec::hevc, invalid, std::nullopt).reason, "Invalid video profile");
  EXPECT_EQ(runner.probeDecoder(RuntimeVideoCodec::h264, hdrForSmart, std::nullopt),
            probeDecoder(RuntimeVideoCodec::h264, hdrForSmart, std::nullopt));

  const auto worker = runner.workerProcess();
  ASSERT_TRUE(worker);
  runner.finished();
  EXPECT_NE(::kill(*worker, 0), 0) << "the worker has ended";
}

}  // namespace
}  // namespace zyl::host
