/*
 * Tests both ends of running probes in a separate process: the runner that starts a worker and
 * asks it, and the loop in the worker that reads requests and writes answers. The worker program
 * used here answers like FakeProbeRunner, so a FakeProbeRunner asked in this process supplies the
 * expected cells, and equality shows that nothing was lost on the way. Failures are caused by the
 * worker's arguments, which choose what goes wrong and at which probe. Process ids tell whether a
 * worker was kept, replaced or ended.
 */
#include "stream-host/probes/probe_worker_runner.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/unique_fd.hpp"
#include "stream-host/codecs/tests/helpers/fake_probe_runner.hpp"
#include "stream-host/probes/codec_probes.hpp"
#include "stream-host/probes/probe_worker.hpp"
#include "stream-host/probes/probe_worker_protocol.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using test::FakeProbeRunner;

// The two profiles differ in size, rate, bit rate and the rtp flag, so an answer to the wrong
// request does not compare equal.
const RuntimeCodecProfile k720p30{1280, 720, 30, 8, 6'000'000, true, false, false, false};
const RuntimeCodecProfile k1080p60Rtp{1920, 1080, 60, 8, 20'000'000, true, false, false, true};
const CodecProbeGPU kGPU{"42", "Test GPU"};

// Signal 0 only tests for the process and delivers nothing. A child that has ended but was not
// waited for still exists, so false also means that it was reaped.
bool processExists(int pid) { return ::kill(pid, 0) == 0; }

// Every kind of probe, as the inspection asks them: the answers of a runner.
struct Answers {
  std::vector<RuntimeCodecCapability> cells;
  std::vector<bool> h264444;
  friend bool operator==(const Answers&, const Answers&) = default;
};

// Both encoder probes and both decoder probes are asked once without and once with a GPU, and the
// encoder also with a tuning, so empty and set optionals both cross the pipe.
Answers askEverything(CodecProbeRunner& runner) {
  Answers answers;
  answers.cells.push_back(runner.probeEncoder(RuntimeVideoCodec::hevc, k720p30, std::nullopt,
                                              StreamEncoderMode::hardwareOnly, std::nullopt));
  answers.cells.push_back(runner.probeEncoder(RuntimeVideoCodec::h264, k1080p60Rtp, kGPU,
                                              StreamEncoderMode::softwareOnly, StreamEncoderTuning::quality));
  answers.cells.push_back(runner.probeDecoder(RuntimeVideoCodec::av1, k720p30, std::nullopt));
  answers.cells.push_back(runner.probeDecoder(RuntimeVideoCodec::h264, k1080p60Rtp, kGPU));
  answers.h264444.push_back(runner.h264444(StreamEncoderMode::hardwareOnly, StreamColorRange::full));
  answers.h264444.push_back(runner.h264444(StreamEncoderMode::softwareOnly, StreamColorRange::limited));
  return answers;
}

TEST(WorkerProbeRunner, AnswersAreTheWorkersProbesAndTheWorkerEndsWithTheInspection) {
  FakeProbeRunner inProcess;
  const Answers expected = askEverything(inProcess);

  WorkerProbeRunner runner(ZYL_FAKE_PROBE_WORKER, {"answer"});
  EXPECT_EQ(runner.workerProcess(), std::nullopt) << "no worker before the first probe";
  EXPECT_EQ(askEverything(runner), expected);
  const auto worker = runner.workerProcess();
  // Stops the test if there is no worker, because its id is dereferenced further down.
  ASSERT_TRUE(worker);
  EXPECT_EQ(askEverything(runner), expected);
  EXPECT_EQ(runner.workerProcess(), worker) << "one worker for the whole inspection";

  // Ends the worker but not the runner, which can be asked again and then starts another one.
  runner.finished();
  EXPECT_EQ(runner.workerProcess(), std::nullopt);
  EXPECT_FALSE(processExists(*worker)) << "the worker has ended and been waited for";
  EXPECT_EQ(askEverything(runner), expected) << "the next inspection starts a worker of its own";
}

// The second probe meets a worker that ends, stops answering or answers
// another question: that probe reads as one that did not come to an answer,
// and the third is asked of a new worker.
TEST(WorkerProbeRunner, AWorkerThatFailsIsReplacedAndItsProbeReadsAsUnanswered) {
  // end-at closes the pipe, hang-at leaves it open without an answer, and wrong-at sends a
  // readable cell for AV1 when HEVC was asked. The last is noticed only by comparing the answer
  // with the request.
  for (const char* mode : {"end-at", "hang-at", "wrong-at"}) {
    SCOPED_TRACE(mode);
    // The worker fails at its second probe. The 2 s limit keeps the hang-at round short, as that
    // worker would sleep forever.
    WorkerProbeRunner runner(ZYL_FAKE_PROBE_WORKER, {mode, "2"}, 2s);
    FakeProbeRunner inProcess;
    const auto first = runner.probeDecoder(RuntimeVideoCodec::h264, k720p30, std::nullopt);
    EXPECT_EQ(first, inProcess.probeDecoder(RuntimeVideoCodec::h264, k720p30, std::nullopt));
    // Taken before the failing probe, since the runner gives up this worker during it.
    const auto failed = runner.workerProcess();
    ASSERT_TRUE(failed);

    const auto unanswered = runner.probeEncoder(RuntimeVideoCodec::hevc, k720p30, std::nullopt,
                                                StreamEncoderMode::softwareOnly, std::nullopt);
    // The substitute cell still describes the request: codec, profile and mode are the ones asked
    // for, and software mode puts it under the software id.
    EXPECT_EQ(unanswered, unansweredEncoderProbe(RuntimeVideoCodec::hevc, k720p30, std::nullopt,
                                                 StreamEncoderMode::softwareOnly));
    EXPECT_EQ(unanswered.reason, "No complete native frame within the probe deadline");
    EXPECT_EQ(unanswered.support(), RuntimeCodecSupport::unknown);
    EXPECT_EQ(unanswered.gpuID, kSoftwareGPUID);
    // Holds for wrong-at and hang-at too, where the worker is still running when it fails and has
    // to be ended by the runner.
    EXPECT_FALSE(processExists(*failed)) << "the failed worker is gone";

    // The replacement counts its probes from 1 again, so this is its first and it answers
    // normally.
    const auto third = runner.probeDecoder(RuntimeVideoCodec::av1, k720p30, std::nullopt);
    EXPECT_EQ(third, inProcess.probeDecoder(RuntimeVideoCodec::av1, k720p30, std::nullopt));
    EXPECT_NE(runner.workerProcess(), failed);
  }
}

TEST(WorkerProbeRunner, WithoutAWorkerEveryProbeIsUnanswered) {
  // The path does not exist, so no worker can start. Each probe must still return an unanswered
  // cell, and the 4:4:4 question reads as false.
  WorkerProbeRunner runner("/nonexistent/zyl-stream");
  EXPECT_EQ(runner.probeDecoder(RuntimeVideoCodec::hevc, k720p30, kGPU),
            unansweredDecoderProbe(RuntimeVideoCodec::hevc, k720p30, kGPU));
  EXPECT_EQ(runner.probeDecoder(RuntimeVideoCodec::hevc, k720p30, kGPU).reason, "Probe did not complete");
  EXPECT_FALSE(runner.h264444(StreamEncoderMode::hardwareOnly, StreamColorRange::limited));
}

// The worker's own loop over pipes: one answer line per request line, in
// order, until the input ends; a request it cannot read ends it.
TEST(CodecProbeWorker, AnswersEachRequestLineUntilTheInputEnds) {
  // status is what the loop returns, 0 at the end of input and 1 for a request it cannot use;
  // answers is how many lines it wrote before that.
  struct Case {
    const char* name;
    std::string input;
    int status;
    std::size_t answers;
  };
  const std::string encode =
      probe_worker::encoderRequest(RuntimeVideoCodec::h264, k720p30, std::nullopt, StreamEncoderMode::hardwareOnly,
                                   std::nullopt);
  const std::string decode = probe_worker::decoderRequest(RuntimeVideoCodec::hevc, k1080p60Rtp, kGPU);
  const std::string h264444 = probe_worker::h264444Request(StreamEncoderMode::hardwarePreferred, StreamColorRange::full);
  // In the third row the first request is answered, the garbage ends the loop, and the valid
  // request after it is never reached: one answer, status 1. Empty input is a normal end, but
  // 70'000 bytes without a newline are not.
  const Case cases[] = {
      {"three requests", encode + decode + h264444, 0, 3},
      {"nothing", "", 0, 0},
      {"not JSON", encode + "garbage\n" + decode, 1, 1},
      {"no such probe", R"({"probe":"transcode"})" "\n", 1, 0},
      {"a profile missing a key", R"({"probe":"decode","codec":2,"profile":{"width":1},"gpu":null})" "\n", 1, 0},
      {"an encoder mode that is none", R"({"probe":"h264444","mode":7,"range":0})" "\n", 1, 0},
      {"a line without end", std::string(70'000, ' '), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Memory files take the place of the pipes: the whole input is there beforehand and reading
    // past it gives the end of input, so no second thread is needed.
    const platform::UniqueFd requests(::memfd_create("requests", MFD_CLOEXEC));
    const platform::UniqueFd answers(::memfd_create("answers", MFD_CLOEXEC));
    ASSERT_EQ(::write(requests.get(), c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
    ::lseek(requests.get(), 0, SEEK_SET);
    FakeProbeRunner fake;
    EXPECT_EQ(runCodecProbeWorker(requests.get(), answers.get(), fake), c.status);
    // As many calls as answers, so a request that cannot be read never reaches the runner.
    EXPECT_EQ(fake.calls().size(), c.answers);

    // Seeking to the end returns the size, and pread then reads from offset 0 whatever the file
    // position is.
    std::string written(static_cast<std::size_t>(::lseek(answers.get(), 0, SEEK_END)), '\0');
    ASSERT_EQ(::pread(answers.get(), written.data(), written.size(), 0), static_cast<ssize_t>(written.size()));
    EXPECT_EQ(static_cast<std::size_t>(std::count(written.begin(), written.end(), '\n')), c.answers);
    // Only the first row has three answers, so the contents are compared there alone, in the order
    // of the requests.
    if (c.answers == 3) {
      FakeProbeRunner direct;
      const auto lines = [&] {
        std::vector<std::string> result;
        // Takes the text up to each newline, without the newline itself; a tail with no newline
        // would be dropped.
        for (std::size_t start = 0, end; (end = written.find('\n', start)) != std::string::npos; start = end + 1)
          result.push_back(written.substr(start, end - start));
        return result;
      }();
      EXPECT_EQ(probe_worker::cellAnswer(lines[0]),
                direct.probeEncoder(RuntimeVideoCodec::h264, k720p30, std::nullopt, StreamEncoderMode::hardwareOnly,
                                    std::nullopt));
      EXPECT_EQ(probe_worker::cellAnswer(lines[1]), direct.probeDecoder(RuntimeVideoCodec::hevc, k1080p60Rtp, kGPU));
      // An empty optional does not equal false, so this also proves that the line was read as an
      // answer.
      EXPECT_EQ(probe_worker::h264444Answer(lines[2]), false);
      EXPECT_EQ(probe_worker::cellAnswer(lines[2]), std::nullopt) << "a 4:4:4 answer is no cell";
    }
  }
}

}  // namespace
}  // namespace zyl::host
