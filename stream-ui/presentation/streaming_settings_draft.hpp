#pragma once
// Every streaming setting of the client when it plays a stream from a host:
// video, audio, controller and pointer input, display and camera sharing.
// The settings screens edit a copy, the presentation record holds the
// applied one and the coordinator stores it as JSON under
// "streaming-settings". A plain value; any thread (the client uses it on
// the main thread).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "stream-ui/presentation/mobile_capabilities.hpp"
#include "stream-ui/presentation/settings_enumerations.hpp"

namespace zyl::ui {

struct ZYLStreamingSettingsDraft {
  ZYLResolution resolution = ZYLResolution::automatic;
  std::int64_t framesPerSecond = 60;
  bool automaticBitrate = true;
  double bitrateMbps = 20.0;  // the cap when automaticBitrate is off
  bool hdr = false;
  ZYLVideoCodec codec = ZYLVideoCodec::automatic;
  bool unlockFrameRate = false;  // rates other than 30 and 60
  ZYLFramePacing framePacing = ZYLFramePacing::lowestLatency;
  ZYLAudioChannels audioChannels = ZYLAudioChannels::stereo;
  bool equalizer = false;
  bool playAudioOnComputer = false;
  bool automaticGamepad = true;
  double deadzone = 0.07;  // a fraction of full deflection
  bool gamepadMouse = true;
  ZYLScrollStick scrollStick = ZYLScrollStick::right;
  bool swapFaceButtons = false;
  bool gamepadTouchpad = false;
  bool touchscreenTrackpad = true;
  bool mouseBackForward = false;
  bool desktopMouseMode = false;
  bool pictureInPicture = false;
  bool reduceRefreshRate = false;
  bool hideWarnings = false;
  bool showLatency = false;
  bool fullRange = false;
  bool stretchVideo = false;
  bool performanceOverlay = false;
  ZYLCameraLens cameraLens = ZYLCameraLens::back;
  ZYLResolution cameraResolution = ZYLResolution::p720;
  std::int64_t cameraFramesPerSecond = 30;
  ZYLCameraRotation cameraRotation = ZYLCameraRotation::zero;
  ZYLCameraProfile cameraProfile = ZYLCameraProfile::balanced;
  bool automaticCameraBitrate = true;
  double cameraBitrateMbps = 8.0;

  static constexpr std::array<std::int64_t, 2> standardFrameRates{30, 60};
  static constexpr std::array<std::int64_t, 9> unlockedFrameRates{24, 25, 30, 50, 60, 90, 120, 144, 240};
  static constexpr std::array<std::int64_t, 6> cameraFrameRates{15, 24, 30, 60, 90, 120};
  // The 34 JSON keys, in field order.
  static const std::array<std::string_view, 34>& keys();

  // A JSON object of the 34 keys in field order, enumerations as their raw
  // values, the rotation as a number of degrees.
  std::string encoded() const;
  // Each of the 34 keys required, read in field order; the first failure
  // throws ZYLDecodingError naming its key. Unknown keys are ignored and no
  // range is checked (isValid does).
  static ZYLStreamingSettingsDraft decode(std::string_view bytes);

  // Frame rates in their lists (a standard one unless unlocked), the
  // bitrate 1..100 and the camera bitrate 1..50 even when automatic, the
  // dead zone 0..0.3; NaN fails every range.
  bool isValid() const;
  // Whether this draft may be applied on a device with `capabilities`, the
  // settings in force being `preserving`: valid, the HDR, surround,
  // equalizer and picture-in-picture choices available; then video
  // settings equal to those in force are accepted as they are; otherwise a
  // manual cap of at least 3 Mbit/s and the media policy's verdict on the
  // size (automatic judged as 1920 x 1080), rate, codec and range.
  bool isSupported(const ZYLMobileCapabilities& capabilities,
                   const std::optional<ZYLStreamingSettingsDraft>& preserving) const;
  // The note under the bitrate cap in the current language: the cap is
  // below 3 Mbit/s, or below every standard profile of the chosen size,
  // rate and codec; nothing for an automatic bitrate, automatic size or a
  // cap that is no 64-bit whole number once rounded down.
  std::optional<std::string> bitrateFeedback() const;

  friend bool operator==(const ZYLStreamingSettingsDraft&, const ZYLStreamingSettingsDraft&) = default;
};

}  // namespace zyl::ui
