#include "stream-host/engine/encoder_diagnostics.hpp"

#include "stream-host/codecs/runtime_video_capabilities.hpp"
#include "stream-host/engine/display-modes/display_mode_coordinator.hpp"

namespace zyl::host {
namespace {

std::string resultName(const RuntimeCodecCapability& cell) {
  if (cell.operation == RuntimeCodecOperation::encode) {
    if (cell.codec == RuntimeVideoCodec::hevc) return "HEVC encoder";
    if (cell.codec == RuntimeVideoCodec::h264 && !cell.hardware()) return "H.264 software encoder";
  }
  std::string operation(rawValue(cell.operation));
  operation.front() = static_cast<char>(operation.front() - 'a' + 'A');
  return operation + " " + std::string(displayName(cell.codec));
}

}  // namespace

RuntimeCodecProfile EncoderDiagnostics::probeProfile() {
  return RuntimeCodecProfile{1920, 1080, 60, 8, 20'000'000, true, false, false, false};
}

std::vector<EncoderProbeResult> EncoderDiagnostics::run(const std::optional<StreamProfile>& profile) {
  return run(profile, RuntimeVideoCapabilities::shared(), platform::systemDisplayService());
}

std::vector<EncoderProbeResult> EncoderDiagnostics::run(const std::optional<StreamProfile>& profile,
                                                        const CodecInspection& inspection,
                                                        std::shared_ptr<platform::DisplayService> displays) {
  const RuntimeCodecMatrix matrix = inspection.stored(probeProfile(), true, true);
  std::vector<EncoderProbeResult> results;
  for (const auto& cell : matrix.entries) {
    results.push_back({resultName(cell), cell.usable(matrix.profile), cell.reason});
  }
  const auto mainDisplay = displays->mainDisplay().value_or(0);
  const DisplayModeCoordinator coordinator(std::move(displays));
  results.push_back({kDisplayModeMatching, true, coordinator.diagnosticSummary(profile, mainDisplay)});
  return results;
}

std::optional<std::string> EncoderDiagnostics::text(const std::vector<EncoderProbeResult>& results) {
  platform::Json array = platform::Json::array();
  for (const auto& result : results) {
    array.push_back({{"available", result.available}, {"detail", result.detail}, {"name", result.name}});
  }
  try {
    return array.dump(2);  // objects keep their members sorted
  } catch (const platform::Json::exception&) {
    return std::nullopt;
  }
}

}  // namespace zyl::host
