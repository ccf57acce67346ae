/*
 * Answers codec probes without touching a codec, so tests can check which probes were asked, in
 * what order, and what is made of the answers. Each probe appends its line to a shared list;
 * encode and decode probes then build their cell from the arguments and the policy. The list and
 * the finish counter sit behind one mutex, so a test may read them while an inspection probes on
 * another thread.
 */
#pragma once
// A probe runner for tests: records every call as one line and answers with
// a cell whose verdict a policy decides (supported and fully proven unless
// told otherwise). The reason names the operation and the asked bitrate, so
// a test can tell which stored profile a cell came from.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "stream-host/codecs/codec_probe_runner.hpp"

namespace zyl::host::test {

// A derived runner that blocks or throws before it calls the base version keeps that probe out of
// calls().
class FakeProbeRunner : public CodecProbeRunner {
 public:
  // The support number for a cell; validated is 0x3F whatever it says.
  using Policy = std::function<std::uint32_t(RuntimeVideoCodec, RuntimeCodecOperation, const RuntimeCodecProfile&)>;

  explicit FakeProbeRunner(Policy policy = {}) : policy_(std::move(policy)) {}

  RuntimeCodecCapability probeEncoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                      const std::optional<CodecProbeGPU>& gpu, StreamEncoderMode mode,
                                      std::optional<StreamEncoderTuning> tuning) override {
    record("encode " + std::string(name(codec)) + " " + describe(profile) + " mode " + std::to_string(rawValue(mode)) +
           (gpu ? " gpu" : "") + (tuning ? " tuned" : ""));
    // Any mode other than softwareOnly is reported under the media engine's ID, name and backend.
    return cell(codec, RuntimeCodecOperation::encode, profile, mode == StreamEncoderMode::softwareOnly);
  }

  RuntimeCodecCapability probeDecoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                      const std::optional<CodecProbeGPU>& gpu) override {
    record("decode " + std::string(name(codec)) + " " + describe(profile) + (gpu ? " gpu" : ""));
    return cell(codec, RuntimeCodecOperation::decode, profile, false);
  }

  bool h264444(StreamEncoderMode mode, StreamColorRange range) override {
    const std::string key = std::to_string(rawValue(mode)) + ":" + std::to_string(rawValue(range));
    record("444 " + key);
    // True for mode 1 with range 1 and false for any other pair, so a stored report holds both
    // values.
    return key == "1:1";
  }

  void finished() override {
    const std::lock_guard guard(lock_);
    ++finished_;
  }

  std::vector<std::string> calls() const {
    const std::lock_guard guard(lock_);
    return calls_;
  }
  int finishedCount() const {
    const std::lock_guard guard(lock_);
    return finished_;
  }

  // Bit depth, HDR, 4:4:4 and low latency are left out: profiles that differ only there give the
  // same text.
  static std::string describe(const RuntimeCodecProfile& p) {
    return std::to_string(p.width) + "x" + std::to_string(p.height) + "@" + std::to_string(p.fps) + " " +
           std::to_string(p.bitrate) + (p.rtp ? " rtp" : "");
  }

 private:
  void record(std::string call) {
    const std::lock_guard guard(lock_);
    calls_.push_back(std::move(call));
  }

  RuntimeCodecCapability cell(RuntimeVideoCodec codec, RuntimeCodecOperation operation, const RuntimeCodecProfile& profile,
                              bool software) const {
    RuntimeCodecCapability capability;
    capability.gpuID = std::string(software ? kSoftwareGPUID : kMediaEngineGPUID);
    capability.gpu = std::string(software ? kSoftwareGPUName : kMediaEngineGPUName);
    capability.backend = std::string(software ? kSoftwareBackend : kMediaEngineBackend);
    capability.codec = codec;
    capability.operation = operation;
    capability.profile = profile;
    capability.reason = std::string(rawValue(operation)) + " " + std::to_string(profile.bitrate);
    // The policy runs without lock_ held, so it may call calls(); one that keeps state must do its
    // own locking if probes overlap.
    const std::uint32_t support =
        policy_ ? policy_(codec, operation, profile) : static_cast<std::uint32_t>(ZYLCodecSupportSupported);
    capability.observation = ZYLCodecObservation{static_cast<std::uint32_t>(codec), native(operation), support,
                                                 profile.native(), 0x3F, static_cast<std::uint8_t>(software ? 0 : 1)};
    return capability;
  }

  Policy policy_;
  // Mutable because the const readers lock it too.
  mutable std::mutex lock_;
  std::vector<std::string> calls_;
  int finished_ = 0;
};

}  // namespace zyl::host::test
