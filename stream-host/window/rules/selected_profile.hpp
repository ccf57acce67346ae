#pragma once
// The stream profile the main window's controls describe, built from a
// plain copy of what the controls show, so that the rules run without a
// toolkit. Pure; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/display_service.hpp"
#include "stream-host/profile/stream_profile.hpp"

namespace zyl::host {

// What the controls show. A menu's value is its selected index (-1: none);
// an index outside a menu's cases counts as its first case.
struct ProfileControls {
  StreamSourceDescriptor source;  // the selected source item
  StreamRegion region;            // the region fields, for a region source
  // The source display's bounds in points and its width in pixels; an
  // absent display clamps to nothing and scales by 0.
  platform::DisplayBounds displayBounds;
  double displayPixelWidth = 0;
  bool showCursor = false;
  int volume = 100;  // the slider, 0…100
  bool muted = false;
  bool remoteInput = false;
  int scaling = 0;
  int scalingProcessor = 0;
  int chromaSampling = 0;
  int colorRange = 0;
  std::int64_t videoFEC = 0;  // the field's integer value
  int audioMode = 0;
  int audioLocation = 0;
  bool hdr = false;
  int codec = 0;
  int encoderMode = 0;
  int displayConfiguration = 0;
  int displayRefresh = 0;
  bool restoreDisplay = false;
  int encoderTuning = 0;
  int audioLayout = 0;
  int audioOutput = -1;
  std::vector<std::uint32_t> audioOutputs;  // the output menu's device ids, in order
  int microphone = -1;
  std::vector<std::string> microphones;  // the microphone menu's device ids, in order
  int mouseMode = 0;
  int touchControl = 0;
  bool emulator = false;
  // The stored "localMediaEncryption" text; nothing when the key is absent.
  std::optional<std::string> localMediaEncryption;
};

// The size captured: for a region, the region clamped to the display and
// scaled to its pixels (even, at least 2 each); otherwise the source's own.
struct SourceSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const SourceSize&, const SourceSize&) = default;
};
SourceSize selectedSourceSize(const ProfileControls& controls);

// 60 fps at 20 Mbit/s, fitted inside 1920 × 1080, then prepared for the
// emulator when its switch is on.
StreamProfile selectedProfile(const ProfileControls& controls);

}  // namespace zyl::host
