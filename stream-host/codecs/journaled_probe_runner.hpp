#pragma once
// A probe runner that answers from the inspection's journal what an earlier
// run of the same context already probed, and records every fresh answer in
// it, so that an inspection cut short resumes where it stopped. Each probe
// is keyed by everything it was asked (operation, codec, profile, GPU, mode,
// tuning); a journal entry that does not read back as the answer to exactly
// that question is probed again. Calls come one at a time from the
// inspection's thread, like the runner's own.
#include "codec-preparation/probe_journal.hpp"
#include "stream-host/codecs/codec_probe_runner.hpp"

namespace zyl::host {

class JournaledProbeRunner final : public CodecProbeRunner {
 public:
  // Both outlive the runner.
  JournaledProbeRunner(CodecProbeRunner& probes, codec::ProbeJournal& journal) : probes_(probes), journal_(journal) {}

  RuntimeCodecCapability probeEncoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                      const std::optional<CodecProbeGPU>& gpu, StreamEncoderMode mode,
                                      std::optional<StreamEncoderTuning> tuning) override;
  RuntimeCodecCapability probeDecoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                      const std::optional<CodecProbeGPU>& gpu) override;
  bool h264444(StreamEncoderMode mode, StreamColorRange range) override;

 private:
  template <typename Probe>
  RuntimeCodecCapability cell(const std::string& key, RuntimeVideoCodec codec, RuntimeCodecOperation operation,
                              const RuntimeCodecProfile& profile, Probe probe);

  CodecProbeRunner& probes_;
  codec::ProbeJournal& journal_;
};

}  // namespace zyl::host
