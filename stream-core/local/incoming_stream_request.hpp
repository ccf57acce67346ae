#pragma once
// What the device's receiver service hands the stream receiver: a host's
// request to stream here, and what this device can decode and show. Plain
// values.
#include <cstdint>
#include <optional>
#include <string>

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

struct ZYLReceiverMediaCapabilities {
  bool h264Supported = false;
  bool hevcSupported = false;
  bool av1Supported = false;
  bool avc444Supported = false;
  bool hdrSupported = false;
  std::int64_t displayWidth = 0;
  std::int64_t displayHeight = 0;
  std::int64_t maximumRefreshRate = 0;
  std::int64_t maximumAudioChannels = 0;
  bool cameraSupported = false;
  bool enforceVideoLimits = false;

  friend bool operator==(const ZYLReceiverMediaCapabilities&, const ZYLReceiverMediaCapabilities&) = default;
};

}  // namespace zyl::core
