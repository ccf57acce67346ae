/*
 * Builds a video format from strict JSON or plain values, judges it, and searches for a lesser one
 * when the ceilings are lower. valid() is the shared gate: the JSON constructor ends with it,
 * admitted() starts with it, and fitted() applies it to the own profile and to each candidate
 * before asking the caller's predicate. from_json() does not pass that gate, so a profile read
 * that way still needs valid().
 */
#include "smart-client/desktop/desktop_media_profile.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "smart-bridge/media/zyl_media.h"
#include "smart-client/desktop/desktop_wire.hpp"

namespace zyl::smart {

using platform::Json;

namespace {

// Ladder bitrates in Mbit/s at 60 fps, keyed by width.
std::optional<std::int64_t> ladderBitrate(std::int64_t width) {
  // Only exact ladder widths match. A width of 1600 yields nullopt, and fitted() falls back on the
  // profile's own bitrate, capped by maxBitrate.
  switch (width) {
    case 3840:
      return 80;
    case 2560:
      return 45;
    case 1920:
      return 20;
    case 1280:
      return 12;
    case 854:
      return 6;
    case 640:
      return 3;
    default:
      return std::nullopt;
  }
}

bool within(std::int64_t value, std::int64_t low, std::int64_t high) { return value >= low && value <= high; }

std::int64_t evenDown(std::int64_t value) { return value - (value % 2); }

const Json& typed(const Json& json, const char* key, bool integer) {
  const Json& value = json.at(key);
  // Without this check nlohmann's get<std::int64_t>() would cut 59.94 down to 59 instead of
  // refusing it.
  if (integer ? !value.is_number_integer() : !value.is_string())
    throw Json::type_error::create(302, std::string(key) + (integer ? " must be an integer" : " must be text"), &value);
  return value;
}

}  // namespace

DesktopMediaProfile::DesktopMediaProfile(std::int64_t width, std::int64_t height, std::int64_t fps,
                                         std::int64_t bitrateMbps, std::string fpsMode, std::string codec)
    : width(width), height(height), fps(fps), bitrateMbps(bitrateMbps), fpsMode(std::move(fpsMode)),
      codec(std::move(codec)) {}

DesktopMediaProfile::DesktopMediaProfile(const Json& object) {
  static const DesktopWire::KeySet kKeys{"width", "height", "fps", "bitrateMbps", "fpsMode", "codec"};
  DesktopWire::keys(object, kKeys);
  width = DesktopWire::integer(object, "width", 2, 3840);
  height = DesktopWire::integer(object, "height", 2, 2160);
  fps = DesktopWire::integer(object, "fps", 24, 1000);
  bitrateMbps = DesktopWire::integer(object, "bitrateMbps", 3, 100);
  fpsMode = DesktopWire::text(object, "fpsMode", 128);
  codec = DesktopWire::text(object, "codec", 128);
  // The ranges have been checked above, so what can still fail here is the mode, the codec or the
  // media product rule.
  if (!valid()) throw DesktopWire::Failure::invalid();
}

bool DesktopMediaProfile::valid() const {
  // The ranges must be tested before the casts below, since a negative or oversized field would
  // wrap in 32 bits. At the top, 100 Mbps becomes 100,000,000 and fits.
  if ((fpsMode != "normal" && fpsMode != "uncapped") ||
      (codec != "auto" && codec != "h264" && codec != "hevc" && codec != "av1") || !within(width, 2, 3840) ||
      !within(height, 2, 2160) || !within(fps, 24, 1000) || !within(bitrateMbps, 3, 100))
    return false;
  ZYLMediaSelection selection{};
  selection.codec = codec == "h264" ? 2 : codec == "hevc" ? 3 : codec == "av1" ? 4 : 0;
  selection.mode = fpsMode == "uncapped" ? 1 : 0;
  selection.profile.width = static_cast<std::uint32_t>(width);
  selection.profile.height = static_cast<std::uint32_t>(height);
  selection.profile.fps = static_cast<std::uint32_t>(fps);
  selection.profile.bitDepth = 8;
  selection.profile.bitrate = static_cast<std::uint32_t>(bitrateMbps * 1'000'000);
  selection.profile.lowLatency = 1;
  return ZYLMediaProductMask(&selection) != 0;
}

Json DesktopMediaProfile::json() const { return *this; }

std::string DesktopMediaProfile::summary() const {
  return std::to_string(width) + " x " + std::to_string(height) + " \xc2\xb7 " + std::to_string(fps) +
         " FPS \xc2\xb7 " + std::to_string(bitrateMbps) + " Mbps \xc2\xb7 SDR";
}

bool DesktopMediaProfile::admitted(std::int64_t sourceWidth, std::int64_t sourceHeight, std::int64_t maxFps) const {
  // At 60 fps or less the codec and mode do not matter; 90 fps needs hevc in normal mode, and 144
  // fps is refused whatever the codec.
  return valid() && sourceWidth >= width && sourceHeight >= height && maxFps >= fps &&
         (fps <= 60 || (codec == "hevc" && fpsMode == "normal" && fps <= 120));
}

std::optional<DesktopMediaProfile> DesktopMediaProfile::fitted(
    std::int64_t maxWidth, std::int64_t maxHeight, std::int64_t maxFps, std::int64_t maxBitrate,
    const std::function<bool(const DesktopMediaProfile&)>& supported) const {
  // Ceilings below a profile's lower bounds leave no valid candidate. valid() also guarantees a
  // non-zero width and height for the divisions that follow.
  if (!valid() || maxWidth < 2 || maxHeight < 2 || maxFps < 24 || maxBitrate < 3) return std::nullopt;

  // The smaller ratio keeps the picture's shape and 1.0 forbids enlarging: 2560 x 1440 under 1280
  // x 1024 compares 0.5 with 0.711 and scales to 1280 x 720.
  const double factor = std::min({static_cast<double>(maxWidth) / static_cast<double>(width),
                                  static_cast<double>(maxHeight) / static_cast<double>(height), 1.0});
  const auto scaled = [factor](std::int64_t side) {
    // Sides are cut to an even number but not below 2: 853.3 becomes 852, and 1.9 becomes 2.
    return std::max<std::int64_t>(evenDown(static_cast<std::int64_t>(factor * static_cast<double>(side))), 2);
  };
  // Not de-duplicated: a size may be offered twice.
  std::vector<Size> candidates{{scaled(width), scaled(height)}, {width, height}};
  candidates.insert(candidates.end(), sizes().begin(), sizes().end());
  std::erase_if(candidates, [&](const Size& size) {
    return size.width > width || size.width > maxWidth || size.height > height || size.height > maxHeight;
  });

  const std::int64_t rateCeiling = std::min(fps, maxFps);
  // The set sorts the highest rate first and merges the profile's own fps with an equal entry.
  // With fps 144 and maxFps 100, the rates left are 90, 60, 50, 30, 25 and 24.
  std::set<std::int64_t, std::greater<>> rates{fps, 120, 90, 60, 50, 30, 25, 24};
  std::erase_if(rates, [rateCeiling](std::int64_t rate) { return rate > rateCeiling; });

  // Every remaining size is tried at one rate before the next lower rate, so a smaller picture is
  // preferred to a slower one.
  for (const std::int64_t rate : rates) {
    for (const Size& size : candidates) {
      const std::int64_t base = ladderBitrate(size.width).value_or(std::min(maxBitrate, bitrateMbps));
      // The ladder bitrate scales with the frame rate: 1920 wide at 30 fps gives 30 * 20 / 60 =
      // 10, while 640 wide at 24 fps gives 1 and is raised to 3. Both caps are at least 3 here, so
      // capping cannot undercut that floor.
      const std::int64_t bitrate = std::min({std::max<std::int64_t>(rate * base / 60, 3), maxBitrate, bitrateMbps});
      DesktopMediaProfile candidate(size.width, size.height, rate, bitrate, fpsMode, codec);
      if (candidate.valid() && supported(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

const std::array<DesktopMediaProfile::Size, 6>& DesktopMediaProfile::sizes() {
  static constexpr std::array<Size, 6> kLadder{
      {{3840, 2160}, {2560, 1440}, {1920, 1080}, {1280, 720}, {854, 480}, {640, 360}}};
  return kLadder;
}

void to_json(Json& json, const DesktopMediaProfile& profile) {
  json = Json{{"width", profile.width},   {"height", profile.height},   {"fps", profile.fps},
              {"bitrateMbps", profile.bitrateMbps}, {"fpsMode", profile.fpsMode}, {"codec", profile.codec}};
}

void from_json(const Json& json, DesktopMediaProfile& profile) {
  profile.width = typed(json, "width", true).get<std::int64_t>();
  profile.height = typed(json, "height", true).get<std::int64_t>();
  profile.fps = typed(json, "fps", true).get<std::int64_t>();
  profile.bitrateMbps = typed(json, "bitrateMbps", true).get<std::int64_t>();
  profile.fpsMode = typed(json, "fpsMode", false).get<std::string>();
  profile.codec = typed(json, "codec", false).get<std::string>();
}

}  // namespace zyl::smart
