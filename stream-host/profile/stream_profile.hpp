#pragma once
// The complete description of one host stream, what it captures, and the
// JSON the application hands the engine worker. Plain values with
// field-wise equality.
//
// JSON: one object each, keys named like the fields, unknown keys ignored.
// Encoding leaves unset optionals out. Decoding reads an absent or null
// optional as unset; a required key absent or null, a value of the wrong
// JSON type (an integer field takes only JSON integers within its range) or
// a number naming no case fails the whole object with platform::JsonError.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "stream-host/profile/stream_enumerations.hpp"

namespace zyl::host {

// A display's rectangle in points; only its size is used for clamping.
struct DisplayRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// A rectangle on a display, in points from its top-left corner.
struct StreamRegion {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;

  // Forced inside `bounds`: origin within it, at least 2 × 2, even sizes.
  StreamRegion clamped(const DisplayRect& bounds) const;

  friend bool operator==(const StreamRegion&, const StreamRegion&) = default;
};

// What to capture.
struct StreamSourceDescriptor {
  StreamSourceMode mode = StreamSourceMode::display;
  std::uint32_t displayID = 0;
  std::optional<std::uint32_t> windowID;               // for window
  std::optional<std::string> applicationBundleID;      // for application
  std::optional<StreamRegion> region;                  // for region
  std::string title;
  std::int64_t nativeWidth = 0;
  std::int64_t nativeHeight = 0;

  friend bool operator==(const StreamSourceDescriptor&, const StreamSourceDescriptor&) = default;
};

struct StreamProfile {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t fps = 0;
  std::int64_t bitrateMbps = 0;
  std::optional<bool> encryptedMedia;  // unset means sealed
  bool showCursor = false;
  float audioVolume = 0;
  bool audioMuted = false;
  std::optional<bool> desktopAudioAllowed;  // unset means allowed
  bool remoteInputEnabled = false;
  StreamSourceDescriptor source;
  StreamScalingMode scalingMode = StreamScalingMode::fit;
  StreamScalingProcessor scalingProcessor = StreamScalingProcessor::native;
  StreamChromaSampling chromaSampling = StreamChromaSampling::yuv420;
  StreamColorRange colorRange = StreamColorRange::limited;
  std::int64_t videoFECPercentage = 0;
  StreamAudioMode audioMode = StreamAudioMode::system;
  bool muteLocalAudio = false;
  StreamVideoCodec videoCodec = StreamVideoCodec::automatic;
  StreamDynamicRange dynamicRange = StreamDynamicRange::sdr;
  StreamEncoderMode encoderMode = StreamEncoderMode::hardwarePreferred;
  StreamDisplayConfiguration displayConfiguration = StreamDisplayConfiguration::keepCurrent;
  StreamDisplayRefreshPolicy displayRefreshPolicy = StreamDisplayRefreshPolicy::keepCurrent;
  bool restoreDisplayAfterStreaming = false;
  StreamEncoderTuning encoderTuning = StreamEncoderTuning::automatic;
  bool adaptiveResolution = false;
  StreamAudioLayout audioLayout = StreamAudioLayout::automatic;
  std::optional<std::uint32_t> audioOutputDeviceID;  // unset: audio from the screen capture
  std::optional<std::string> microphoneID;
  StreamMouseMode mouseMode = StreamMouseMode::desktopAbsolute;
  StreamTouchControlMode touchControlMode = StreamTouchControlMode::automatic;

  friend bool operator==(const StreamProfile&, const StreamProfile&) = default;
};

void to_json(platform::Json& json, const StreamRegion& region);
void from_json(const platform::Json& json, StreamRegion& region);
void to_json(platform::Json& json, const StreamSourceDescriptor& source);
void from_json(const platform::Json& json, StreamSourceDescriptor& source);
void to_json(platform::Json& json, const StreamProfile& profile);
void from_json(const platform::Json& json, StreamProfile& profile);

}  // namespace zyl::host
