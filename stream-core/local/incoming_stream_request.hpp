#pragma once
// What the device's receiver service hands the stream receiver: a host's
// request to stream here, what this device can decode and show, and the
// state the receiver reports. Plain values; may cross threads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "stream-core/protocol/device_codec_profile.hpp"
#include "stream-core/protocol/ios_native_profile.hpp"

namespace zyl::core {

struct ZYLIncomingStreamRequest {
  std::string hostAddress;
  std::uint16_t enginePort = 0;
  std::string clientID;  // the host's device id
  std::string hostName;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t framesPerSecond = 0;
  bool hdr = false;
  std::string touchControlMode;
  bool gamepadAvailable = false;
  std::string hostPlatform;          // "windows", "macos", "linux", "ios" or "android"
  std::uint64_t transportToken = 0;  // the stream's session token; 0 = none
  std::optional<ZYLIOSNativeProfile> nativeIOS;

  friend bool operator==(const ZYLIncomingStreamRequest&, const ZYLIncomingStreamRequest&) = default;
};

// What this device decodes and shows. The constructor keeps the record in
// its ranges: HDR only with HEVC or AV1, sizes never negative, a refresh
// rate of 1...240 Hz and 2, 6 or 8 audio channels. The default is a device
// that decodes nothing on a 0 × 0, 1 Hz display with stereo audio.
struct ZYLReceiverMediaCapabilities {
  ZYLReceiverMediaCapabilities() = default;
  ZYLReceiverMediaCapabilities(bool h264Supported, bool hevcSupported, bool av1Supported, bool avc444Supported,
                               bool hdrSupported, std::int64_t displayWidth, std::int64_t displayHeight,
                               std::int64_t maximumRefreshRate, std::int64_t maximumAudioChannels,
                               bool cameraSupported, bool enforceVideoLimits);

  // The probe profile whose decode results say what this device decodes:
  // 1920 × 1080, 60 fps, 8-bit, 20 Mbit/s, low latency, no HDR, no 4:4:4,
  // no frame delay, speed first.
  static ZYLDeviceCodecProfile probeProfile();
  // H.264, HEVC and AV1 from this device's published decode results for the
  // probe profile ("Decode" rows reading "Supported"); no publication means
  // no codec. HDR needs an HDR display and HEVC or AV1.
  static ZYLReceiverMediaCapabilities detected(std::int64_t displayWidth, std::int64_t displayHeight,
                                               std::int64_t maximumRefreshRate, bool hdrDisplay,
                                               std::int64_t maximumAudioChannels, bool cameraSupported);

  // The twelve-member capability document hosts read: one entry per codec
  // with a flag per size and frame rate this display reaches.
  platform::Json json() const;

  bool h264Supported = false;
  bool hevcSupported = false;
  bool av1Supported = false;
  bool avc444Supported = false;
  bool hdrSupported = false;
  std::int64_t displayWidth = 0;
  std::int64_t displayHeight = 0;
  std::int64_t maximumRefreshRate = 1;
  std::int64_t maximumAudioChannels = 2;
  bool cameraSupported = false;
  bool enforceVideoLimits = false;  // stored for the desktop player's own use

  friend bool operator==(const ZYLReceiverMediaCapabilities&, const ZYLReceiverMediaCapabilities&) = default;
};

enum class ZYLReceiverRuntimeState { starting, ready, streaming, error };

// "starting", "ready", "streaming", "error"; any other text is no state.
std::string_view rawValue(ZYLReceiverRuntimeState state);
std::optional<ZYLReceiverRuntimeState> receiverRuntimeStateFromRawValue(std::string_view rawValue);

}  // namespace zyl::core
