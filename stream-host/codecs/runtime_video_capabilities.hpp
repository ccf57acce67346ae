#pragma once
// The process's codec knowledge: one CodecInspection on the shared inventory
// file under this computer's context, created on first use and kept for the
// life of the process. The probe runner is installed by the layer that owns
// the encoder; until then no inspection starts and the queries answer from
// whatever report is stored. Every member may be called from any thread.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "stream-host/codecs/codec_inspection.hpp"

namespace zyl::host {

struct RuntimeVideoCapabilities {
  RuntimeVideoCapabilities() = delete;

  static CodecInspection& shared();
  static void installRunner(std::shared_ptr<CodecProbeRunner> runner) { shared().installRunner(std::move(runner)); }
  static const std::string& context() { return shared().context(); }

  static void prepareStartup(bool force, const std::optional<RuntimeCodecProfile>& selected) {
    shared().prepareStartup(force, selected);
  }
  static std::pair<std::string, std::uint64_t> inventoryIdentity() { return shared().inventoryIdentity(); }
  static bool inspectionChecking() { return shared().inspectionChecking(); }

  static RuntimeCodecMatrix detect(const RuntimeCodecProfile& profile, bool encode, bool decode, bool force) {
    return shared().detect(profile, encode, decode, force);
  }
  static RuntimeCodecMatrix stored(const RuntimeCodecProfile& profile, bool encode, bool decode) {
    return shared().stored(profile, encode, decode);
  }
  static RuntimeCodecMatrix encoders(const RuntimeCodecProfile& profile, StreamEncoderMode mode,
                                     std::optional<StreamEncoderTuning> tuning) {
    return shared().encoders(profile, mode, tuning);
  }
  static std::map<std::string, std::uint16_t> decoderMasks(bool rtp) { return shared().decoderMasks(rtp); }
  static platform::Json mediaProfiles(bool rtp, const std::optional<RuntimeCodecProfile>& trial, std::uint16_t allowed,
                                      StreamEncoderMode mode) {
    return shared().mediaProfiles(rtp, trial, allowed, mode);
  }
  static bool h264444(StreamEncoderMode encoderMode, StreamColorRange colorRange) {
    return shared().h264444(encoderMode, colorRange);
  }
};

}  // namespace zyl::host
