// A second process inspecting a shared codec inventory file:
//   inspection_peer <file> <context>
// starts an inspection whose first probe prints "probing" and then blocks
// until the process is killed.
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "stream-host/codecs/codec_inspection.hpp"

namespace {

using namespace zyl::host;

class BlockingRunner : public CodecProbeRunner {
 public:
  RuntimeCodecCapability probeEncoder(RuntimeVideoCodec, const RuntimeCodecProfile&, const std::optional<CodecProbeGPU>&,
                                      StreamEncoderMode, std::optional<StreamEncoderTuning>) override {
    block();
  }
  RuntimeCodecCapability probeDecoder(RuntimeVideoCodec, const RuntimeCodecProfile&,
                                      const std::optional<CodecProbeGPU>&) override {
    block();
  }
  bool h264444(StreamEncoderMode, StreamColorRange) override { block(); }

 private:
  [[noreturn]] static void block() {
    std::cout << "probing" << std::endl;
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  CodecInspection inspection(argv[1], argv[2], std::make_shared<BlockingRunner>());
  inspection.prepareStartup(false, std::nullopt);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
