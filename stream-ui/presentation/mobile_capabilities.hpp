#pragma once
// What this device can do: the settings screens offer, enable or explain
// settings by it, and the streaming settings' support check reads it. A
// plain value compared field by field; the resolutions are a set, so the
// order they were listed in never matters.
#include <set>
#include <string>

#include "stream-ui/presentation/settings_enumerations.hpp"

namespace zyl::ui {

struct ZYLMobileCapabilities {
  ZYLMobileCapabilities(bool supportsHDR, bool supportsHEVC, bool supportsAV1, bool supportsSurround,
                        bool supportsEqualizer, bool supportsCamera, bool supportsScreenBroadcast,
                        bool supportsVideoImport, bool supportsGameControllers, bool supportsPictureInPicture,
                        std::set<ZYLResolution> supportedResolutions, int maximumFramesPerSecond,
                        std::string unavailableReason);

  bool supportsHDR;
  bool supportsHEVC;
  bool supportsAV1;
  bool supportsSurround;
  bool supportsEqualizer;
  bool supportsCamera;
  bool supportsScreenBroadcast;  // this device can share its whole screen
  bool supportsVideoImport;      // this device can pick a video file to play on a receiver
  bool supportsGameControllers;
  bool supportsPictureInPicture;
  std::set<ZYLResolution> supportedResolutions;
  int maximumFramesPerSecond;
  // Shown through ZYLCopy::unavailableReason() next to a setting this device
  // cannot offer.
  std::string unavailableReason;

  friend bool operator==(const ZYLMobileCapabilities&, const ZYLMobileCapabilities&) = default;
};

}  // namespace zyl::ui
