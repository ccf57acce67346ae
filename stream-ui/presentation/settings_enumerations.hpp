#pragma once
// The client's multiple-choice settings. Each raw value is a human-readable
// English name (a number of degrees for the camera rotation) and is at the
// same time the stored form, so the texts here are part of the persisted
// format, byte for byte: "×" is U+00D7 (C3 97) between two ASCII spaces.
// All but ZYLLaunchMode are coded (raw_value_coding.hpp). Plain values;
// every function is pure and may run on any thread.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stream-ui/presentation/raw_value_enumeration.hpp"

namespace zyl::ui {

// The requested picture size of a stream.
enum class ZYLResolutionCase : std::uint8_t { automatic, p360, p480, p720, p1080, p1440, p4K };
class ZYLResolution : public ZYLRawValueEnumeration<ZYLResolution, ZYLResolutionCase, std::string_view> {
 public:
  using enum ZYLResolutionCase;
  using ZYLRawValueEnumeration::ZYLRawValueEnumeration;
  static constexpr bool kCoded = true;
  static constexpr std::array<std::string_view, 7> kRawValues{
      "Auto",          "640 \u00D7 360",  "854 \u00D7 480",  "1280 \u00D7 720",
      "1920 \u00D7 1080", "2560 \u00D7 1440", "3840 \u00D7 2160"};

  // Every case but automatic, in declaration order.
  static std::vector<ZYLResolution> manualChoices();
};

// The video codec a stream should use.
enum class ZYLVideoCodecCase : std::uint8_t { automatic, h264, hevc, av1 };
class ZYLVideoCodec : public ZYLRawValueEnumeration<ZYLVideoCodec, ZYLVideoCodecCase, std::string_view> {
 public:
  using enum ZYLVideoCodecCase;
  using ZYLRawValueEnumeration::ZYLRawValueEnumeration;
  static constexpr bool kCoded = true;
  static constexpr std::array<std::string_view, 4> kRawValues{"Auto", "H.264", "HEVC", "AV1"};
};

// How the player paces frames, and how a host's encoder responds; its order
// is the encoder response's, which converts by position.
enum class ZYLFramePacingCase : std::uint8_t { lowestLatency, balanced, capped, smoothest };
class ZYLFramePacing : public ZYLRawValueEnumeration<ZYLFramePacing, ZYLFramePacingCase, std::string_view> {
 public:
  using enum ZYLFramePacingCase;
  using ZYLRawValueEnumeration::ZYLRawValueEnumeration;
  static constexpr bool kCoded = true;
  static constexpr std::array<std::string_view, 4> kRawValues{"Lowest latency", "Balanced", "Capped",
                                                               "Smoothest video"};
};

// Which audio this device sends when it acts as a host.
enum class ZYLHostAudioRouteCase : std::uint8_t { device, microphone, mixed, muted };
class ZYLHostAudioRoute : public ZYLRawValueEnumeration<ZYLHostAudioRoute, ZYLHostAudioRouteCase, std::string_view> {
 public:
  using enum ZYLHostAudioRouteCase;
  using ZYLRawValueEnumeration::ZYLRawValueEnumeration;
  static constexpr bool kCoded = true;
  static constexpr std::array<std::string_view, 4> kRawValues{"Device audio", "Microphone", "Device + microphone",
                                                               "Muted"};
};

// The channel layout the player asks for.
enum class ZYLAudioChannelsCase : std::uint8_t { stereo, surround51, surround71 };
class ZYLAudioChannels : public ZYLRawValueEnumeration<ZYLAudioChannels, ZYLAudioChannelsCase, std::string_view> {
 public:
  using enum ZYLAudioChannelsCase;
  using ZYLRawValueEnumeration::ZYLRawValueEnumeration;
  static constexpr bool kCoded = true;
  static constexpr std::array<std::string_view, 3> kRawValues{"Stereo", "5.1 surround", "7.1 surround"};
};

// Which game-controller stick scrolls.
enum class ZYLScrollStickCase : std::uint8_t { none, left, right };
class ZYLScrollStick : public ZYLRawValueEnumeration<ZYLScrollStick, ZYLScrollStickCase, std::string_view> {
 public:
  using enum ZYLScrollStickCase;
  using ZYLRawValueEnumeration::ZYLRawValueEnumeration;
  static constexpr bool kCoded = true;
  static constexpr std::array<std::string_view, 3> kRawValues{"None", "Left stick", "Right stick"};
};

// The camera used for camera sharing.
enum class ZYLCameraLensCase : std::uint8_t { front, back };
class ZYLCameraLens : public ZYLRawValueEnumeration<ZYLCameraLens, ZYLCameraLensCase, std::string_view> {
 public:
  using enum ZYLCameraLensCase;
  using ZYLRawValueEnumeration::ZYLRawValueEnumeration;
  static constexpr bool kCoded = true;
  static constexpr std::array<std::string_view, 2> kRawValues{"Front camera", "Back camera"};
};

// The encoding profile of a shared camera stream.
enum class ZYLCameraProfileCase : std::uint8_t { lowLatency, balanced, quality };
class ZYLCameraProfile : public ZYLRawValueEnumeration<ZYLCameraProfile, ZYLCameraProfileCase, std::string_view> {
 public:
  using enum ZYLCameraProfileCase;
  using ZYLRawValueEnumeration::ZYLRawValueEnumeration;
  static constexpr bool kCoded = true;
  static constexpr std::array<std::string_view, 3> kRawValues{"Low latency", "Balanced", "Quality"};
};

// The clockwise rotation of a shared camera picture, in degrees (position
// times 90); stored as a JSON integer.
enum class ZYLCameraRotationCase : std::uint8_t { zero, clockwise90, upsideDown, clockwise270 };
class ZYLCameraRotation : public ZYLRawValueEnumeration<ZYLCameraRotation, ZYLCameraRotationCase, int> {
 public:
  using enum ZYLCameraRotationCase;
  using ZYLRawValueEnumeration::ZYLRawValueEnumeration;
  static constexpr bool kCoded = true;
  static constexpr std::array<int, 4> kRawValues{0, 90, 180, 270};

  // The degrees followed by "°" (U+00B0, C2 B0), no space; in both languages.
  std::string label() const;
};

// What the client opens on a desktop host; never stored, so not coded.
enum class ZYLLaunchModeCase : std::uint8_t { desktop, steam };
class ZYLLaunchMode : public ZYLRawValueEnumeration<ZYLLaunchMode, ZYLLaunchModeCase, std::string_view> {
 public:
  using enum ZYLLaunchModeCase;
  using ZYLRawValueEnumeration::ZYLRawValueEnumeration;
  static constexpr std::array<std::string_view, 2> kRawValues{"Desktop streaming", "Steam Library"};
};

}  // namespace zyl::ui
