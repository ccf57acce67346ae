#pragma once
// One probe answers one question for one codec, one operation and one exact
// profile: does this computer's platform codec layer accept the profile and
// deliver three frames at the requested rate? The answer is one matrix
// cell: who was asked, what was asked, what was seen (support, the six-bit
// validation mask, the hardware flag) and a reason in English.
//
// The probes block the calling thread while they wait (at most 0.6 s per
// frame, three frames) and never throw. Every session, buffer and thread a
// probe makes is gone when it returns.
#include <optional>

#include "codec-preparation/video_decode_session.hpp"
#include "stream-host/codecs/codec_probe_runner.hpp"
#include "stream-host/encoding/hardware_video_encoder.hpp"

namespace zyl::host {

// The encoder probe over HardwareVideoEncoder. `platform` replaces its
// session factory (tests).
RuntimeCodecCapability probeEncoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                    const std::optional<CodecProbeGPU>& gpu, StreamEncoderMode mode,
                                    std::optional<StreamEncoderTuning> tuning,
                                    const HardwareVideoEncoder::Platform& platform);
RuntimeCodecCapability probeEncoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                    const std::optional<CodecProbeGPU>& gpu, StreamEncoderMode mode,
                                    std::optional<StreamEncoderTuning> tuning);

// The decoder probe over the built-in key frame of the profile.
RuntimeCodecCapability probeDecoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                    const std::optional<CodecProbeGPU>& gpu, const codec::DecodeSessionFactory& sessions);
RuntimeCodecCapability probeDecoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                    const std::optional<CodecProbeGPU>& gpu);

// The cells of a probe that never came to an answer (its worker ended or
// stopped answering): the probe's own identity, support unknown, nothing
// validated, the reason the probe gives for frames that did not come.
RuntimeCodecCapability unansweredEncoderProbe(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                              const std::optional<CodecProbeGPU>& gpu, StreamEncoderMode mode);
RuntimeCodecCapability unansweredDecoderProbe(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                              const std::optional<CodecProbeGPU>& gpu);

// The probes above and the encoder's H.264 4:4:4 probe, in this process;
// after each probe the freed pages go back to the system. The probe worker
// runs them.
class MediaEngineProbeRunner final : public CodecProbeRunner {
 public:
  RuntimeCodecCapability probeEncoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                      const std::optional<CodecProbeGPU>& gpu, StreamEncoderMode mode,
                                      std::optional<StreamEncoderTuning> tuning) override;
  RuntimeCodecCapability probeDecoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                      const std::optional<CodecProbeGPU>& gpu) override;
  bool h264444(StreamEncoderMode mode, StreamColorRange range) override;
};

// Makes the probe worker of this executable (probe_worker_runner.hpp) the
// process's inspection runner (RuntimeVideoCapabilities::installRunner).
void installMediaEngineProbes();

}  // namespace zyl::host
