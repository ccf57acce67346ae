#pragma once
// The probes the device inspection runs, behind an interface so that the
// inspection sits below the encoder the probes drive. The real runner comes
// with the probes; tests pass their own. Calls come one at a time from the
// inspection's worker thread and may block it while a probe waits for frames.
#include <optional>
#include <string>
#include <string_view>

#include "stream-host/codecs/runtime_codec.hpp"
#include "stream-host/codecs/runtime_codec_matrix.hpp"
#include "stream-host/codecs/runtime_codec_profile.hpp"
#include "stream-host/profile/stream_enumerations.hpp"

namespace zyl::host {

// Who served a probe when no particular GPU was asked for. The records carry
// these, and a failed answer uses the media engine's identity.
inline constexpr std::string_view kMediaEngineGPUID = "default-media-engine";
inline constexpr std::string_view kMediaEngineGPUName = "Media engine (FFmpeg)";
// The backend word the smart engine's evidence policy keys hardware rows on;
// people read the real backend in reports and diagnostics.
inline constexpr std::string_view kMediaEngineBackend = "VideoToolbox";
inline constexpr std::string_view kSoftwareGPUID = "cpu";
inline constexpr std::string_view kSoftwareGPUName = "CPU";
inline constexpr std::string_view kSoftwareBackend = "software";

// A GPU a probe may be pinned to.
struct CodecProbeGPU {
  std::string id;
  std::string name;
};

class CodecProbeRunner {
 public:
  virtual ~CodecProbeRunner() = default;

  // One encode probe; never throws, every failure ends in the cell.
  virtual RuntimeCodecCapability probeEncoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                              const std::optional<CodecProbeGPU>& gpu, StreamEncoderMode mode,
                                              std::optional<StreamEncoderTuning> tuning) = 0;
  // One decode probe; never throws.
  virtual RuntimeCodecCapability probeDecoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                              const std::optional<CodecProbeGPU>& gpu) = 0;
  // Whether a real H.264 High 4:4:4 encode in this mode and range gave 4:4:4.
  virtual bool h264444(StreamEncoderMode mode, StreamColorRange range) = 0;
  // After the last probe of an inspection: a runner may let go of what it
  // holds for the probes until the next one asks.
  virtual void finished() {}
};

}  // namespace zyl::host
