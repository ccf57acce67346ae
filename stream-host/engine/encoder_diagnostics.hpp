#pragma once
// Which video codec paths this computer can use, as the stored codec
// inspection proved them for one fixed profile, and how a stream's display
// mode would be matched. Reads only what is stored: nothing is probed.
// Callable from any thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/display_service.hpp"
#include "stream-host/codecs/codec_inspection.hpp"
#include "stream-host/codecs/runtime_codec_matrix.hpp"
#include "stream-host/profile/stream_profile.hpp"

namespace zyl::host {

struct EncoderProbeResult {
  std::string name;  // the codec path or check
  bool available = false;
  std::string detail;  // the reason, or a summary

  friend bool operator==(const EncoderProbeResult&, const EncoderProbeResult&) = default;
};

inline constexpr const char* kDisplayModeMatching = "Display mode matching";

struct EncoderDiagnostics {
  EncoderDiagnostics() = delete;

  // 1920×1080 at 60 fps, 8-bit, 20 Mbit/s, low latency, SDR 4:2:0, native.
  static RuntimeCodecProfile probeProfile();
  // One result per encode and decode cell stored for the probe profile, in
  // stored order ("HEVC encoder", "H.264 software encoder", else "Encode"
  // or "Decode" and the codec's display name), then "Display mode
  // matching", always available, with the display mode summary of
  // `profile` on the main display.
  static std::vector<EncoderProbeResult> run(const std::optional<StreamProfile>& profile);
  // The same over the given inspection and displays.
  static std::vector<EncoderProbeResult> run(const std::optional<StreamProfile>& profile,
                                             const CodecInspection& inspection,
                                             std::shared_ptr<platform::DisplayService> displays);

  // A JSON array of {"available", "detail", "name"} objects, pretty-printed
  // with sorted keys; nothing when it cannot be written.
  static std::optional<std::string> text(const std::vector<EncoderProbeResult>& results);
};

}  // namespace zyl::host
