// A codec probe worker for tests: answers like the tests' fake runner, or
// fails at one probe.
//   fake_probe_worker answer
//   fake_probe_worker end-at <n>     ends (status 9) when asked its n-th probe
//   fake_probe_worker hang-at <n>    never answers its n-th probe
//   fake_probe_worker wrong-at <n>   answers its n-th probe with a cell of
//                                    another codec
// Probes count from 1.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "stream-host/codecs/tests/helpers/fake_probe_runner.hpp"
#include "stream-host/probes/probe_worker.hpp"

namespace {

using namespace zyl::host;

class FailingRunner : public test::FakeProbeRunner {
 public:
  FailingRunner(std::string mode, std::size_t at) : mode_(std::move(mode)), at_(at) {}

  RuntimeCodecCapability probeEncoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                      const std::optional<CodecProbeGPU>& gpu, StreamEncoderMode mode,
                                      std::optional<StreamEncoderTuning> tuning) override {
    const bool wrong = failHere();
    return FakeProbeRunner::probeEncoder(wrong ? other(codec) : codec, profile, gpu, mode, tuning);
  }
  RuntimeCodecCapability probeDecoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                      const std::optional<CodecProbeGPU>& gpu) override {
    const bool wrong = failHere();
    return FakeProbeRunner::probeDecoder(wrong ? other(codec) : codec, profile, gpu);
  }
  bool h264444(StreamEncoderMode mode, StreamColorRange range) override {
    failHere();
    return FakeProbeRunner::h264444(mode, range);
  }

 private:
  static RuntimeVideoCodec other(RuntimeVideoCodec codec) {
    return codec == RuntimeVideoCodec::av1 ? RuntimeVideoCodec::h264 : RuntimeVideoCodec::av1;
  }
  // True when this probe is to be answered wrongly.
  bool failHere() {
    if (++asked_ != at_) return false;
    if (mode_ == "end-at") std::_Exit(9);
    if (mode_ == "hang-at")
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    return mode_ == "wrong-at";
  }

  std::string mode_;
  std::size_t at_;
  std::size_t asked_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "answer";
  FailingRunner runner(mode, argc > 2 ? std::stoul(argv[2]) : 0);
  return runCodecProbeWorker(STDIN_FILENO, STDOUT_FILENO, runner);
}
