// A second process inspecting a shared codec inventory file:
//   inspection_peer <file> <context> [answered]
// starts an inspection that answers the first `answered` probes (0 unless
// given) like the tests' fake runner; the next one prints "probing" and
// then blocks until the process is killed.
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "stream-host/codecs/codec_inspection.hpp"
#include "stream-host/codecs/tests/helpers/fake_probe_runner.hpp"

namespace {

using namespace zyl::host;

class BlockingRunner : public test::FakeProbeRunner {
 public:
  explicit BlockingRunner(std::size_t answered) : answered_(answered) {}

  RuntimeCodecCapability probeEncoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                      const std::optional<CodecProbeGPU>& gpu, StreamEncoderMode mode,
                                      std::optional<StreamEncoderTuning> tuning) override {
    blockWhenDone();
    return FakeProbeRunner::probeEncoder(codec, profile, gpu, mode, tuning);
  }
  RuntimeCodecCapability probeDecoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                      const std::optional<CodecProbeGPU>& gpu) override {
    blockWhenDone();
    return FakeProbeRunner::probeDecoder(codec, profile, gpu);
  }
  bool h264444(StreamEncoderMode mode, StreamColorRange range) override {
    blockWhenDone();
    return FakeProbeRunner::h264444(mode, range);
  }

 private:
  void blockWhenDone() {
    if (calls().size() < answered_) return;
    std::cout << "probing" << std::endl;
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }

  std::size_t answered_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const std::size_t answered = argc == 4 ? std::stoul(argv[3]) : 0;
  CodecInspection inspection(argv[1], argv[2], std::make_shared<BlockingRunner>(answered));
  inspection.prepareStartup(false, std::nullopt);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
