/*
 * Carries a saved preference from JSON to a selection the product rules can judge. parse checks
 * the JSON, media_preference turns the texts into numbers for a display, settings expands those
 * into effective settings, and media_policy packs them into a ZYLMediaSelection.
 * bitrate_below_standard runs that chain from media_preference on and compares the limit with the
 * automatic bitrates. Invalid preferences end in one exception, whether found while parsing or on
 * conversion.
 */
#include "smart-bridge/media/streaming_preferences.hpp"

#include <algorithm>
#include <stdexcept>

#include "smart-bridge/media/media_rules.hpp"

namespace zyl::player {

namespace {

using platform::Json;

[[noreturn]] void refuse() { throw std::invalid_argument("Invalid streaming preferences"); }

template <typename Table, typename Value>
bool listed(const Table& table, const Value& value) {
  return std::find(table.begin(), table.end(), value) != table.end();
}

bool isInteger(const Json& value) { return value.is_number_integer(); }

// The text is a view, which is fine for the string literals of the table below; a view of a
// temporary string would dangle.
struct LadderSize {
  std::string_view text;
  std::uint32_t width;
  std::uint32_t height;
};

// Largest first: the lookup walks down.
constexpr std::array<LadderSize, 6> kLadder{{{"3840x2160", 3840, 2160},
                                             {"2560x1440", 2560, 1440},
                                             {"1920x1080", 1920, 1080},
                                             {"1280x720", 1280, 720},
                                             {"854x480", 854, 480},
                                             {"640x360", 640, 360}}};

// The caller picks the answer for unmatched text: media_policy passes a number no codec has,
// media_preference falls back to automatic.
std::uint32_t codecNumber(std::string_view text, std::uint32_t otherwise) {
  if (text == "h264") return video::h264;
  if (text == "hevc") return video::hevc;
  if (text == "av1") return video::av1;
  if (text == "auto") return video::automatic;
  return otherwise;
}

std::string codecText(std::uint32_t codec) {
  switch (codec) {
    case video::automatic:
      return "auto";
    case video::h264:
      return "h264";
    case video::hevc:
      return "hevc";
    case video::av1:
      return "av1";
    default:
      return "";
  }
}

// Clears the lowest bit, so 1367 becomes 1366. An input of 1 would become 0, which is why the
// caller demands sides of at least 2.
std::uint32_t evenDown(std::uint32_t value) { return value & ~1u; }

}  // namespace

ZYLMediaSelection StreamingSettings::media_policy() const {
  ZYLMediaSelection selection{};
  // 1 is neither automatic nor a listed codec, so the product mask of such a selection is 0.
  selection.codec = codecNumber(codec, 1);
  // Unmatched text becomes mode 2, which the product rule refuses as malformed, instead of passing
  // for normal.
  selection.mode = fpsMode == "normal" ? video::normal_mode : fpsMode == "uncapped" ? video::uncapped_mode : 2;
  selection.profile.width = width;
  selection.profile.height = height;
  selection.profile.fps = fps;
  // The depth has to follow the HDR flag: the profile check refuses HDR at 8 bit.
  selection.profile.bitDepth = hdr ? 10 : 8;
  // Mbit/s above 4,294 do not fit; the product rule refuses them either way.
  const std::uint64_t bitsPerSecond = std::uint64_t{effective_bitrate()} * 1'000'000;
  // Saturating matters: 4,295 Mbit/s is 4,295,000,000 bit/s, and a bare cast would wrap it to
  // 32,704, which lies within the accepted range.
  selection.profile.bitrate = static_cast<std::uint32_t>(std::min<std::uint64_t>(bitsPerSecond, UINT32_MAX));
  selection.profile.lowLatency = latency == "latency" ? 1 : 0;
  selection.profile.hdr = hdr ? 1 : 0;
  selection.profile.chroma444 = 0;
  selection.fullRange = fullRange ? 1 : 0;
  return selection;
}

std::uint32_t StreamingSettings::effective_bitrate() const {
  // Only the automatic value is held to 3..100. A fixed bitrate passes through unchanged, and 0 or
  // more than 100 then fails the product rule.
  return autoBitrate ? video::standard_bitrate(width, height, fps) : bitrate;
}

bool StreamingSettings::product_allowed() const {
  const ZYLMediaSelection selection = media_policy();
  return ZYLMediaProductMask(&selection) != 0;
}

StreamingPreferences StreamingPreferences::parse(const Json& value) {
  if (!value.is_object() || value.size() != 5) refuse();
  // The size is already known to be 5, so finding all five names also proves that there is no
  // other member.
  for (const char* key : {"version", "resolution", "codec", "fps", "bitrateLimitMbps"})
    if (!value.contains(key)) refuse();
  const Json& version = value["version"];
  const Json& fps = value["fps"];
  const Json& limit = value["bitrateLimitMbps"];
  // Types are tested before the values are compared or read. The ranges are only a first sieve: 45
  // fps passes here and is refused by valid() below, as 45 is not a listed frame rate.
  if (!isInteger(version) || version != 1 || !value["resolution"].is_string() || !value["codec"].is_string() ||
      !isInteger(fps) || fps < 1 || fps > 120 || !isInteger(limit) || limit < 0 || limit > 100)
    refuse();
  StreamingPreferences preferences;
  preferences.version = version.get<std::int64_t>();
  preferences.resolution = value["resolution"].get<std::string>();
  preferences.codec = value["codec"].get<std::string>();
  preferences.fps = fps.get<std::int64_t>();
  preferences.bitrateLimitMbps = limit.get<std::int64_t>();
  if (!preferences.valid()) refuse();
  return preferences;
}

bool StreamingPreferences::valid() const {
  return version == 1 && listed(resolutions, resolution) && listed(codecs, codec) && listed(frame_rates, fps) &&
         listed(bitrates, bitrateLimitMbps);
}

ZYLMediaPreference StreamingPreferences::media_preference(std::uint32_t displayWidth,
                                                          std::uint32_t displayHeight) const {
  // The members are public, so an object that never went through parse can arrive here. The check
  // also keeps negative numbers from the unsigned casts below.
  if (!valid()) refuse();
  ZYLMediaPreference preference{};
  // This size stays when the resolution is automatic and no usable display is given.
  preference.width = 1920;
  preference.height = 1080;
  if (resolution == "auto") {
    preference.fixedResolution = 0;
    if (displayWidth >= 2 && displayHeight >= 2) {
      // The longer side becomes the width, so a portrait display still asks for landscape. Each
      // side is capped on its own and the aspect ratio may change: 1080x2400 gives 1920x1080.
      preference.width = evenDown(std::min(std::max(displayWidth, displayHeight), 1920u));
      preference.height = evenDown(std::min(std::min(displayWidth, displayHeight), 1080u));
    }
  } else {
    preference.fixedResolution = 1;
    const auto size = std::find_if(kLadder.begin(), kLadder.end(),
                                   [this](const LadderSize& entry) { return entry.text == resolution; });
    if (size != kLadder.end()) {
      preference.width = size->width;
      preference.height = size->height;
    }
  }
  preference.fps = static_cast<std::uint32_t>(fps);
  preference.codec = codecNumber(codec, video::automatic);
  // 2 stands for a limit and 0 for automatic. Mode 1, a fixed value, is not produced here, though
  // settings() accepts it.
  preference.bitrateMode = bitrateLimitMbps != 0 ? 2 : 0;
  preference.bitrateLimit = static_cast<std::uint32_t>(bitrateLimitMbps);
  preference.bitrateValue = 0;
  return preference;
}

// Latency, HDR, full range and the fps mode have no counterpart in the preference and keep their
// defaults. In mode 0 the bitrate keeps its default too, but effective_bitrate does not read it
// then.
StreamingSettings StreamingPreferences::settings(const ZYLMediaPreference& preference) {
  StreamingSettings settings;
  settings.width = preference.width;
  settings.height = preference.height;
  settings.fps = preference.fps;
  settings.codec = codecText(preference.codec);
  settings.autoBitrate = preference.bitrateMode == 0;
  if (preference.bitrateMode == 2) settings.bitrate = preference.bitrateLimit;
  if (preference.bitrateMode == 1) settings.bitrate = preference.bitrateValue;
  return settings;
}

bool StreamingPreferences::bitrate_below_standard() const {
  // Without a limit there is nothing to compare, and an automatic resolution depends on a display
  // that is not known here.
  if (bitrateLimitMbps == 0 || resolution == "auto") return false;
  // The resolution is a fixed one at this point, so the display size of 0x0 is never looked at.
  const ZYLMediaSelection selection = settings(media_preference(0, 0)).media_policy();
  const std::uint16_t admitted = ZYLMediaProductMask(&selection);
  const std::uint64_t limit = static_cast<std::uint64_t>(bitrateLimitMbps) * 1'000'000;
  bool checked = false;
  for (const std::uint32_t codec : {video::h264, video::hevc, video::av1}) {
    const std::uint16_t bit = codec == video::h264 ? video::h264_bit : codec == video::hevc ? video::hevc_bit
                                                                                             : video::av1_bit;
    if ((admitted & bit) == 0) continue;
    ZYLMediaSelection candidate = selection;
    candidate.codec = codec;
    for (std::uint32_t route = 0; route <= 2; ++route) {
      const std::uint64_t automaticRate = ZYLMediaAutoBitrate(route, &candidate);
      // Zero means that this codec has no rate on this route; it must not count as a rate the
      // limit reaches.
      if (automaticRate == 0) continue;
      // One reachable rate settles it. For HEVC at 1920x1080 and 60 fps the rates are 18, 16 and
      // 8: a limit of 10 reaches the last and gives false, a limit of 5 reaches none.
      if (limit >= automaticRate * 1'000'000) return false;
      checked = true;
    }
  }
  // Still false when no rate was compared, as for H.264 at 2560x1440, which the product rule does
  // not admit.
  return checked;
}

}  // namespace zyl::player
