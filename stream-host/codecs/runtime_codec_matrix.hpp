#pragma once
// What the run-time probes found out about this computer: one cell per GPU,
// backend, codec, operation and requested profile, and a matrix of cells
// for one profile. Plain values; callable from any thread.
//
// JSON forms: the stored form of a cell (encode/decode through
// to_json/from_json), the per-cell dictionary json() that reports use, and
// the matrix answer response() that larger answers merge in.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "smart-bridge/media/zyl_media.h"
#include "stream-host/codecs/runtime_codec.hpp"
#include "stream-host/codecs/runtime_codec_profile.hpp"

namespace zyl::host {

struct RuntimeCodecCapability {
  std::string gpuID;
  std::string gpu;      // display name of the GPU
  std::string backend;  // the codec backend that served the probe
  RuntimeVideoCodec codec = RuntimeVideoCodec::h264;
  RuntimeCodecOperation operation = RuntimeCodecOperation::encode;
  RuntimeCodecProfile profile;  // the profile asked for
  std::string reason;           // the probe's explanation, in English
  ZYLCodecObservation observation{};

  // The observation's effective support.
  RuntimeCodecSupport support() const;
  bool hardware() const { return observation.hardware != 0; }
  // True when this cell proves `asked` works: the same rtp flag as the
  // cell's profile, an observation of exactly asked.native(), and supported.
  bool usable(const RuntimeCodecProfile& asked) const;
  // The 17-key per-cell dictionary: "gpuId", the requested profile, no "rtp".
  platform::Json json() const;
};

bool operator==(const RuntimeCodecCapability& a, const RuntimeCodecCapability& b);

// Stored form: gpuID, gpu, backend, reason, codec (number), operation
// (text), profile, support, validated, hardware; all required. Decoding
// rebuilds the observation with the stored profile's native form.
void to_json(platform::Json& json, const RuntimeCodecCapability& cell);
void from_json(const platform::Json& json, RuntimeCodecCapability& cell);

struct RuntimeCodecMatrix {
  std::vector<RuntimeCodecCapability> entries;  // in the order probed or stored
  RuntimeCodecProfile profile;                  // what the matrix answers for

  // The bits (H.264 0x0002, HEVC 0x0008, AV1 0x0100) of the cells of
  // `operation` on `gpuID` (any when none), from hardware only when asked,
  // that are usable for the matrix's profile.
  std::uint16_t flags(RuntimeCodecOperation operation, const std::optional<std::string>& gpuID, bool hardwareOnly) const;
  // {"encoders": three summaries (H.264, HEVC, AV1), "videoCodecMatrix": the
  // per-cell dictionaries, "rtpH264High": the profile's rtp flag}.
  platform::Json response() const;

  friend bool operator==(const RuntimeCodecMatrix&, const RuntimeCodecMatrix&) = default;
};

void to_json(platform::Json& json, const RuntimeCodecMatrix& matrix);
void from_json(const platform::Json& json, RuntimeCodecMatrix& matrix);

}  // namespace zyl::host
