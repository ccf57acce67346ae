#pragma once
// The player's saved streaming preference, the effective settings derived
// from it and the media selection those settings ask for. Plain values with
// pure functions; any thread.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "smart-bridge/media/zyl_media.h"

namespace zyl::player {

// The effective settings of a preference. Defaults are those before any
// preference applies.
struct StreamingSettings {
  std::uint32_t width = 1920;
  std::uint32_t height = 1080;
  std::uint32_t fps = 60;
  std::uint32_t bitrate = 20;  // Mbit/s
  bool autoBitrate = true;
  std::string codec = "auto";  // "auto", "h264", "hevc", "av1" or empty
  std::string latency = "latency";
  bool hdr = false;
  bool fullRange = false;
  std::string fpsMode = "normal";

  ZYLMediaSelection media_policy() const;
  // The standard bitrate of size and fps when automatic, else `bitrate`.
  std::uint32_t effective_bitrate() const;
  // Some codec's product rule admits media_policy().
  bool product_allowed() const;
};

// Exactly the five members "version", "resolution", "codec", "fps",
// "bitrateLimitMbps".
struct StreamingPreferences {
  static constexpr std::array<std::string_view, 5> resolutions{"auto", "1280x720", "1920x1080", "2560x1440",
                                                               "3840x2160"};
  static constexpr std::array<std::string_view, 4> codecs{"auto", "h264", "hevc", "av1"};
  static constexpr std::array<std::int64_t, 3> frame_rates{30, 60, 120};
  static constexpr std::array<std::int64_t, 11> bitrates{0, 3, 5, 10, 15, 20, 30, 40, 60, 80, 100};

  std::int64_t version = 1;
  std::string resolution = "auto";
  std::string codec = "auto";
  std::int64_t fps = 60;
  std::int64_t bitrateLimitMbps = 0;

  // std::invalid_argument "Invalid streaming preferences" unless the value is
  // an object of exactly the five members with their types and valid() holds.
  static StreamingPreferences parse(const platform::Json& value);
  // Every member is one of its table's values.
  bool valid() const;
  // The preference in numbers for a display ("auto" fits the display within
  // 1920x1080; a display side below 2 means no display). Throws like parse()
  // when not valid().
  ZYLMediaPreference media_preference(std::uint32_t displayWidth, std::uint32_t displayHeight) const;
  static StreamingSettings settings(const ZYLMediaPreference& preference);
  // The bitrate limit lies below the automatic bitrate of every admitted
  // codec and route that has one (and at least one has).
  bool bitrate_below_standard() const;
};

}  // namespace zyl::player
