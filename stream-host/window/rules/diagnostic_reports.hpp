#pragma once
// The texts the host's self-tests show: the recovery line, the encoder,
// network and audio reports with their status arguments, and the speaker
// layout. Plain functions in the interface language of the moment; any
// thread. Numbers that are not finite print as the C formats print them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_features.hpp"
#include "stream-host/capture/core_audio_info.hpp"
#include "stream-host/codecs/recovery_probe_report.hpp"
#include "stream-host/engine/encoder_diagnostics.hpp"
#include "stream-host/service/tv_reports.hpp"

namespace zyl::host {

// The engine's message, then " · <ms> ms" (one decimal, a full stop in
// every language) when the recovery took more than 0 ms.
std::string recoveryText(const RecoveryProbeReport& report);

// One block per result: "PASSED · <name>\n<detail>" (or FAILED), blocks
// apart by an empty line.
std::string encoderReport(const std::vector<EncoderProbeResult>& results);
struct EncoderCounts {
  std::int64_t available = 0;
  std::int64_t total = 0;
  friend bool operator==(const EncoderCounts&, const EncoderCounts&) = default;
};
EncoderCounts encoderCounts(const std::vector<EncoderProbeResult>& results);

// Throughput, round trip, transport and safe bitrate, then the receiver's
// own link speed on a line of its own when it reported one.
std::string networkReport(const NetworkTestReport& report);

// The receiver's audio path with `output`, the host output chosen (none: the
// system default, without the capture line); `endpointCapture` picks the
// capture line.
std::string audioReport(const AudioAnalysisReport& report, const std::optional<CoreAudioInfo::OutputDevice>& output,
                        bool endpointCapture = platform::kEndpointCaptureAvailable);

// "Stereo 2.0" below 6 channels, "Surround 5.1" below 8, else "Surround 7.1".
std::string speakerLayout(std::int64_t channels);

}  // namespace zyl::host
