/*
 * Turns the state of the main window's controls into one stream profile. selectedProfile copies
 * the source, clamps its region in region mode, and derives the output size from
 * selectedSourceSize, which clamps the same region so that size and region agree. The other
 * settings come from menu indices through small helpers that fall back to a default, or to no
 * device, for an index outside their cases. prepared runs last, on the filled profile, with the
 * connection mode the emulator switch picks. Nothing is kept between calls.
 */
#include "stream-host/window/rules/selected_profile.hpp"

#include <algorithm>
#include <cmath>

#include "stream-host/profile/stream_dimensions.hpp"
#include "stream-host/service/receiver_profile.hpp"

namespace zyl::host {
namespace {

// Rounds down to an even number, with 2 as the floor for zero and negatives too: 1081 gives 1080,
// 3 gives 2.
std::int64_t evenAtLeastTwo(std::int64_t value) { return value < 3 ? 2 : value - value % 2; }

std::int64_t scaled(double scale, std::int64_t points) {
  const double pixels = std::trunc(scale * static_cast<double>(points));
  // The finite test must come before the cast: NaN and infinity have no integer value, and
  // converting a double beyond the 64-bit range is undefined, hence the cap at 1e15 below. A scale
  // of 0 ends here with 2.
  if (!std::isfinite(pixels) || pixels < 2) return 2;
  return evenAtLeastTwo(static_cast<std::int64_t>(std::min(pixels, 1e15)));
}

StreamRegion clampedRegion(const ProfileControls& controls) {
  const auto& bounds = controls.displayBounds;
  return controls.region.clamped(DisplayRect{bounds.x, bounds.y, bounds.width, bounds.height});
}

// A menu whose index is a case's raw value; anything else is the fallback.
template <class Enumeration>
Enumeration rawCase(int index, std::int64_t last, Enumeration fallback) {
  // No selection (-1) becomes raw value 0, while an index past the last case gets the fallback, as
  // index 7 does when last is 3.
  if (index < 0) index = 0;
  return index <= last ? static_cast<Enumeration>(index) : fallback;
}

StreamVideoCodec selectedVideoCodec(int index) {
  switch (index) {
    case 1: return StreamVideoCodec::hevc;
    case 2: return StreamVideoCodec::automatic;
    default: return StreamVideoCodec::h264;
  }
}

StreamEncoderMode selectedEncoderMode(int index) {
  switch (index) {
    case 1: return StreamEncoderMode::hardwareOnly;
    case 2: return StreamEncoderMode::softwareOnly;
    default: return StreamEncoderMode::hardwarePreferred;
  }
}

StreamAudioLayout selectedAudioLayout(int index) {
  switch (index) {
    case 1: return StreamAudioLayout::stereo;
    case 2: return StreamAudioLayout::surround51;
    case 3: return StreamAudioLayout::surround71;
    default: return StreamAudioLayout::automatic;
  }
}

StreamAudioMode selectedAudioMode(int index) {
  switch (index) {
    case 1: return StreamAudioMode::microphone;
    case 2: return StreamAudioMode::mixed;
    default: return StreamAudioMode::system;
  }
}

template <class Value>
std::optional<Value> entry(const std::vector<Value>& list, int index) {
  // The sign test comes first because a negative index cast to size_t would become huge. No
  // selection stays absent here instead of turning into the first device.
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return std::nullopt;
  return list[static_cast<std::size_t>(index)];
}

}  // namespace

SourceSize selectedSourceSize(const ProfileControls& controls) {
  if (controls.source.mode != StreamSourceMode::region) {
    return {controls.source.nativeWidth, controls.source.nativeHeight};
  }
  const StreamRegion region = clampedRegion(controls);
  // Pixels per point: 2880 pixels over 1440 points gives 2, so a region 801 points wide becomes
  // 1602 pixels. The floor of 1 keeps an absent display from dividing by zero.
  const double scale = controls.displayPixelWidth / std::max(controls.displayBounds.width, 1.0);
  return {scaled(scale, region.width), scaled(scale, region.height)};
}

StreamProfile selectedProfile(const ProfileControls& controls) {
  StreamProfile profile;
  profile.source = controls.source;
  if (profile.source.mode == StreamSourceMode::region) profile.source.region = clampedRegion(controls);
  const SourceSize source = selectedSourceSize(controls);
  const StreamDimensions output = fittedDimensions(source.width, source.height, StreamDimensions(1920, 1080));
  // Evened after fitting, so both sides are even and at least 2 whatever the fit returns.
  profile.width = evenAtLeastTwo(output.width());
  profile.height = evenAtLeastTwo(output.height());
  profile.fps = 60;
  profile.bitrateMbps = 20;
  // Other source modes keep the profile's default here. An absent stored key compares unequal to
  // the text and gives false.
  if (profile.source.mode == StreamSourceMode::display) {
    profile.encryptedMedia = controls.localMediaEncryption == "encrypted";
  }
  profile.showCursor = controls.showCursor;
  profile.audioVolume = static_cast<float>(controls.volume) / 100.0f;
  profile.audioMuted = controls.muted;
  profile.remoteInputEnabled = controls.remoteInput;
  profile.scalingMode = rawCase(controls.scaling, 3, StreamScalingMode::fit);
  profile.scalingProcessor =
      controls.scalingProcessor == 1 ? StreamScalingProcessor::metalFXSpatial : StreamScalingProcessor::native;
  profile.chromaSampling = controls.chromaSampling == 1 ? StreamChromaSampling::yuv444 : StreamChromaSampling::yuv420;
  profile.colorRange = controls.colorRange == 1 ? StreamColorRange::full : StreamColorRange::limited;
  profile.videoFECPercentage = std::clamp<std::int64_t>(controls.videoFEC, 0, 255);
  profile.audioMode = selectedAudioMode(controls.audioMode);
  profile.muteLocalAudio = controls.audioLocation == 1;
  // HDR overrides the codec menu: with HDR on, index 0 gives HEVC, not H.264.
  profile.videoCodec = controls.hdr ? StreamVideoCodec::hevc : selectedVideoCodec(controls.codec);
  profile.dynamicRange = controls.hdr ? StreamDynamicRange::hdr : StreamDynamicRange::sdr;
  profile.encoderMode = selectedEncoderMode(controls.encoderMode);
  profile.displayConfiguration = controls.displayConfiguration == 1 ? StreamDisplayConfiguration::matchStream
                                                                    : StreamDisplayConfiguration::keepCurrent;
  profile.displayRefreshPolicy = controls.displayRefresh == 1 ? StreamDisplayRefreshPolicy::matchStreamFPS
                                                              : StreamDisplayRefreshPolicy::keepCurrent;
  profile.restoreDisplayAfterStreaming = controls.restoreDisplay;
  profile.encoderTuning = rawCase(controls.encoderTuning, 3, StreamEncoderTuning::automatic);
  profile.adaptiveResolution = false;
  profile.audioLayout = selectedAudioLayout(controls.audioLayout);
  profile.audioOutputDeviceID = entry(controls.audioOutputs, controls.audioOutput);
  profile.microphoneID = entry(controls.microphones, controls.microphone);
  profile.mouseMode = controls.mouseMode == 1 ? StreamMouseMode::gameRawRelative : StreamMouseMode::desktopAbsolute;
  profile.touchControlMode = rawCase(controls.touchControl, 4, StreamTouchControlMode::automatic);
  return prepared(profile, controls.emulator ? ReceiverConnectionMode::adbEmulator : ReceiverConnectionMode::physicalTV);
}

}  // namespace zyl::host
