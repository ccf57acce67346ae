/*
 * Puts a journal in front of another probe runner. Each question becomes a text key; a stored
 * answer under that key is checked and returned, otherwise the wrapped runner is asked and its
 * answer recorded. Encoder and decoder probes share cell() for this, while the 4:4:4 probe stores
 * a bare "true" or "false".
 */
#include "stream-host/codecs/journaled_probe_runner.hpp"

#include <exception>
#include <string>

namespace zyl::host {
namespace {

// Sorted keys make equal profiles give equal text, which a later run needs to find the entry
// again.
std::string profileKey(const RuntimeCodecProfile& profile) { return platform::writeJsonSorted(platform::Json(profile)); }

// The leading "gpu " keeps a named GPU apart from the case without one, whatever its id.
std::string gpuKey(const std::optional<CodecProbeGPU>& gpu) { return gpu ? "gpu " + gpu->id : "any gpu"; }

}  // namespace

template <typename Probe>
RuntimeCodecCapability JournaledProbeRunner::cell(const std::string& key, RuntimeVideoCodec codec,
                                                  RuntimeCodecOperation operation, const RuntimeCodecProfile& profile,
                                                  Probe probe) {
  if (const auto stored = journal_.find(key)) {
    try {
      auto answer = platform::parseJson(*stored).get<RuntimeCodecCapability>();
      // Codec, operation and profile are checked against the stored answer itself; GPU, mode and
      // tuning are covered by the key alone. An entry that does not parse or match falls through
      // to a fresh probe.
      if (answer.codec == codec && answer.operation == operation && answer.profile == profile) return answer;
    } catch (const std::exception&) {
    }
  }
  // Stands outside both try blocks, so an exception from the probe reaches the caller and nothing
  // is recorded for it.
  RuntimeCodecCapability answer = probe();
  try {
    journal_.record(key, platform::writeJsonSorted(platform::Json(answer)));
  } catch (const std::exception&) {
    // A cell that cannot be written is probed again by the next run.
  }
  return answer;
}

RuntimeCodecCapability JournaledProbeRunner::probeEncoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                                          const std::optional<CodecProbeGPU>& gpu,
                                                          StreamEncoderMode mode,
                                                          std::optional<StreamEncoderTuning> tuning) {
  // A hardware-only HEVC question without tuning or GPU starts "encode hevc mode 1 tuning none any
  // gpu", followed by the profile. Changing this wording makes earlier entries unfindable.
  const std::string key = "encode " + std::string(name(codec)) + " mode " + std::to_string(rawValue(mode)) +
                          " tuning " + (tuning ? std::to_string(rawValue(*tuning)) : "none") + " " + gpuKey(gpu) + " " +
                          profileKey(profile);
  return cell(key, codec, RuntimeCodecOperation::encode, profile,
              [&] { return probes_.probeEncoder(codec, profile, gpu, mode, tuning); });
}

RuntimeCodecCapability JournaledProbeRunner::probeDecoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                                          const std::optional<CodecProbeGPU>& gpu) {
  const std::string key = "decode " + std::string(name(codec)) + " " + gpuKey(gpu) + " " + profileKey(profile);
  return cell(key, codec, RuntimeCodecOperation::decode, profile,
              [&] { return probes_.probeDecoder(codec, profile, gpu); });
}

bool JournaledProbeRunner::h264444(StreamEncoderMode mode, StreamColorRange range) {
  const std::string key = "h264444 " + std::to_string(rawValue(mode)) + ":" + std::to_string(rawValue(range));
  // An empty optional equals neither text, so a missing entry and one with other content both lead
  // to a new probe.
  if (const auto stored = journal_.find(key); stored == "true" || stored == "false") return *stored == "true";
  const bool answer = probes_.h264444(mode, range);
  journal_.record(key, answer ? "true" : "false");
  return answer;
}

}  // namespace zyl::host
