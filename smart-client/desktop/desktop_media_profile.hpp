#pragma once
// The video format a player asks for and a host grants in a desktop session:
// size, frame rate, bitrate, frame-rate mode and codec. A plain value; pure
// functions; any thread.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/json.hpp"

namespace zyl::smart {

struct DesktopMediaProfile {
  struct Size {
    std::int64_t width;
    std::int64_t height;
  };

  std::int64_t width = 0;        // 2..3840
  std::int64_t height = 0;       // 2..2160
  std::int64_t fps = 0;          // 24..1000
  std::int64_t bitrateMbps = 0;  // 3..100
  std::string fpsMode;           // "normal" or "uncapped"
  std::string codec;             // "auto", "h264", "hevc" or "av1"

  // An unchecked profile.
  DesktopMediaProfile() = default;
  DesktopMediaProfile(std::int64_t width, std::int64_t height, std::int64_t fps, std::int64_t bitrateMbps,
                      std::string fpsMode, std::string codec);
  // A valid profile from exactly the six keys "width", "height", "fps",
  // "bitrateMbps", "fpsMode", "codec" with their ranges; otherwise
  // DesktopWire::Failure invalid.
  explicit DesktopMediaProfile(const platform::Json& object);

  // Known mode and codec, fields within their ranges, and a codec the media
  // product rule admits at 8 bit ("auto": any codec).
  bool valid() const;
  platform::Json json() const;
  // "1920 x 1080 · 60 FPS · 20 Mbps · SDR".
  std::string summary() const;
  // The profile fits a source of that size and frame-rate ceiling; above 60
  // fps only HEVC in normal mode up to 120 is offered.
  bool admitted(std::int64_t sourceWidth, std::int64_t sourceHeight, std::int64_t maxFps) const;
  // The best valid profile within the ceilings that `supported` accepts,
  // stepping down frame rate first, then size (the scaled size, the own size,
  // then the ladder), then bitrate. `supported` sees only valid profiles and
  // is called on the caller's thread.
  std::optional<DesktopMediaProfile> fitted(std::int64_t maxWidth, std::int64_t maxHeight, std::int64_t maxFps,
                                            std::int64_t maxBitrate,
                                            const std::function<bool(const DesktopMediaProfile&)>& supported) const;

  // The size ladder, largest first.
  static const std::array<Size, 6>& sizes();

  friend bool operator==(const DesktopMediaProfile&, const DesktopMediaProfile&) = default;
};

// The six keys; reading checks their JSON types only (the library's
// type_error or out_of_range otherwise).
void to_json(platform::Json& json, const DesktopMediaProfile& profile);
void from_json(const platform::Json& json, DesktopMediaProfile& profile);

}  // namespace zyl::smart
