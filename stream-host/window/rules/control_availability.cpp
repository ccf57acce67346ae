/*
 * Maps popup indices and session flags to the enabled state of the window's controls, and builds
 * the short texts shown with them. Indices are turned into enum cases by helpers that tolerate
 * out-of-range values, and availability() combines those cases with the streaming and emulator
 * flags into a fresh result. The idle cast button is decided apart, by castEnabled(), while
 * castBlockedReason() explains the same decision in words.
 */
#include "stream-host/window/rules/control_availability.hpp"

#include <cmath>

#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {
namespace {

// A negative index becomes 0 and so takes the first case; only an index past the end gives the
// fallback. With three cases, -1 gives the first, 2 the last and 3 the fallback.
template <StreamEnum E>
E caseAt(int index, E fallback) {
  const auto& cases = allCases<E>();
  if (index < 0) index = 0;
  return static_cast<std::size_t>(index) < cases.size() ? cases[static_cast<std::size_t>(index)] : fallback;
}

// Negative counts as display; beyond the last value is no mode.
std::optional<StreamSourceMode> sourceModeAt(int index) {
  const auto& cases = allCases<StreamSourceMode>();
  if (index < 0) index = 0;
  if (static_cast<std::size_t>(index) >= cases.size()) return std::nullopt;
  return cases[static_cast<std::size_t>(index)];
}

std::string codecName(StreamVideoCodec codec) {
  switch (codec) {
    case StreamVideoCodec::h264: return "H.264";
    case StreamVideoCodec::hevc: return "HEVC";
    case StreamVideoCodec::automatic: return Tr("mac_codec_automatic");
  }
  return "H.264";
}

}  // namespace

StreamVideoCodec codecAt(int index) { return caseAt(index, StreamVideoCodec::h264); }
StreamEncoderMode encoderModeAt(int index) { return caseAt(index, StreamEncoderMode::hardwarePreferred); }

ControlAvailability availability(const ControlState& s) {
  const bool S = s.streaming, E = s.emulator;
  const auto mode = sourceModeAt(s.sourceMode);
  ControlAvailability a;
  a.stop = S;
  a.idleControls = !S;
  a.sourcePopup = !S && s.sourceCount > 0;
  a.microphonePopup = !S && (s.audioMode == 1 || s.audioMode == 2) && s.microphoneCount > 0;
  // An index past the last mode leaves mode empty, and an empty optional never equals region, so
  // the fields stay off.
  a.regionFields = !S && mode == StreamSourceMode::region;
  a.audioPopup = !S && s.outputCount > 0;
  a.cursorToggle = !E;
  a.destinationControls = !S && !E;
  a.recoveryTest = S;
  a.audioAnalysis = true;
  a.applicationClear = !S && s.application.helperPath.has_value();
  a.applicationTimeout = !S && s.application.finishBehavior == MacApplicationFinishBehavior::closeIfLaunched;
  a.codeField = !S;
  a.castWhileStreaming = !s.benchmarking;

  // Of the video controls, those that test only E stay usable during a session; those that need an
  // idle host test S as well.
  a.codecPopup = !E;
  a.encoderModePopup = !E;
  // Source modes other than display and region match neither branch and keep the false defaults.
  // An index that names no mode is treated like display.
  if (E || S) {
    a.displayConfigurationPopup = false;
    a.matchingAllowed = false;
  } else if (!mode || *mode == StreamSourceMode::display || *mode == StreamSourceMode::region) {
    a.displayConfigurationPopup = true;
    a.matchingAllowed = s.displayConfiguration == 1;
  }
  a.tuningEditable = !E && !S;
  a.scaling = !E && !S;
  a.chromaColourFEC = !E;

  const bool hevc = codecAt(s.codec) == StreamVideoCodec::hevc;
  const bool metalFX = s.scalingProcessor == 1;
  const bool chroma444 = s.chromaSampling == 1;
  // These rules keep conflicting settings apart by disabling the side not chosen yet. With 4:4:4
  // selected, hdrToggle and hevcItem go off; with HDR on, chroma444Item and fullRangeItem go off.
  // A change to one rule usually needs its counterpart changed too.
  a.chroma444Item = !E && !s.hdr && !hevc && !metalFX;
  a.fullRangeItem = !E && !s.hdr;
  a.hdrToggle = !E && s.hdrCaptureAvailable && !metalFX && !chroma444 && s.colorRange != 1;
  a.hevcItem = !E && !chroma444;
  return a;
}

TuningState tuningState(const std::set<StreamEncoderTuning>& supported, int selected, bool editable) {
  TuningState state;
  const auto& cases = allCases<StreamEncoderTuning>();
  // The items array has four entries, so the enum cannot gain a fifth case without widening it.
  for (std::size_t i = 0; i < cases.size(); ++i) state.items[i] = editable && supported.contains(cases[i]);
  // Entry 0 is automatic. If only automatic and balanced are offered and index 3 (quality) is
  // selected, select becomes 0, even when editable is false.
  if (!supported.contains(caseAt(selected, StreamEncoderTuning::automatic))) state.select = 0;
  state.popup = editable && supported.size() > 1;
  return state;
}

bool castEnabled(bool destinationHasLocalAccess, int selectedSource, std::size_t sourceCount) {
  return destinationHasLocalAccess && selectedSource >= 0 && static_cast<std::size_t>(selectedSource) < sourceCount;
}

std::optional<std::string> castBlockedReason(bool destinationHasLocalAccess, int selectedSource,
                                             std::size_t sourceCount) {
  // The destination is tested first, so when both are missing the user hears about the
  // destination. Together the two tests must stay the exact opposite of castEnabled(), or a
  // disabled button would have no reason.
  if (!destinationHasLocalAccess) return std::string(kSelectDestination);
  if (selectedSource < 0 || static_cast<std::size_t>(selectedSource) >= sourceCount) {
    return Tr("mac_status_select_source");
  }
  return std::nullopt;
}

std::string foundDestinationNames(const std::vector<ZYLHostDestination>& found) {
  std::string names;
  for (const auto& destination : found) {
    if (!destination.localAccess) continue;
    if (!names.empty()) names += ", ";
    names += destination.name;
  }
  return names;
}

QualityText qualityText(const std::optional<StreamProfile>& activeProfile,
                        const std::optional<std::string>& sourceTitle) {
  if (!activeProfile) {
    const auto shown = sourceTitle ? *sourceTitle : Tr("mac_waiting_for_source");
    return {shown, shown};
  }
  const auto& p = *activeProfile;
  // HDR is labelled HEVC HDR10 whatever videoCodec says; the codec's own name appears only with
  // SDR.
  const std::string codec =
      p.dynamicRange == StreamDynamicRange::hdr ? std::string("HEVC HDR10") : codecName(p.videoCodec) + " SDR";
  const std::string quality = std::to_string(p.width) + "×" + std::to_string(p.height) + " · " +
                              std::to_string(p.fps) + " FPS · " + std::to_string(p.bitrateMbps) + " Mbps · " + codec;
  // The spatial upscaler is libswscale's bicubic scaler here; the summary names it.
  const std::string processor = p.scalingProcessor == StreamScalingProcessor::metalFXSpatial
                                    ? std::string("libswscale Bicubic")
                                    : Tr("mac_scaling_processor_native");
  const std::string chroma = p.chromaSampling == StreamChromaSampling::yuv444 ? "4:4:4" : "4:2:0";
  return {quality, quality + " · " + processor + " · " + chroma + " · " + title(p.colorRange) + " · FEC " +
                       std::to_string(p.videoFECPercentage) + "%"};
}

std::string routeText(bool emulator, const std::optional<std::string>& localAddress) {
  if (emulator) return "ADB: 28000 → TV · TV → 48300/48301 Linux";
  return "IP Linux: " + (localAddress ? *localAddress : std::string("—"));
}

std::string volumeText(double value) { return std::to_string(std::lround(value)) + "%"; }

}  // namespace zyl::host
