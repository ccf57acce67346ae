/*
 * Reads a receiver's capability answer into plain values and judges stream profiles against them.
 * Parsing and lookup share one table of mode flags, so a flag read under its JSON key is the one
 * later found by size and rate. An automatic codec is settled first, and the limits are then
 * checked against the decoder of that codec. A mode the receiver did not mention stays unknown
 * throughout and does not count as a refusal.
 */
#include "stream-host/codecs/tv_capability.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/profile/strict_json.hpp"

namespace zyl::host {
namespace {

using platform::Json;
using ModeFlag = std::optional<bool> TVDecoderCapability::*;

struct FlagKey {
  const char* key;
  ModeFlag flag;
};

// The order is part of the lookup: supports() computes row * 4 + column, so 2560×1440 at 120 fps
// gives 2 * 4 + 2 = 10, the "p1440_120" entry. Moving an entry, or adding a rate without changing
// the factor 4, would return another mode's flag.
constexpr std::array<FlagKey, 16> kFlagKeys{{
    {"p720_30", &TVDecoderCapability::supports720p30},     {"p720_60", &TVDecoderCapability::supports720p60},
    {"p720_120", &TVDecoderCapability::supports720p120},   {"p720_144", &TVDecoderCapability::supports720p144},
    {"p1080_30", &TVDecoderCapability::supports1080p30},   {"p1080_60", &TVDecoderCapability::supports1080p60},
    {"p1080_120", &TVDecoderCapability::supports1080p120}, {"p1080_144", &TVDecoderCapability::supports1080p144},
    {"p1440_30", &TVDecoderCapability::supports1440p30},   {"p1440_60", &TVDecoderCapability::supports1440p60},
    {"p1440_120", &TVDecoderCapability::supports1440p120}, {"p1440_144", &TVDecoderCapability::supports1440p144},
    {"p4k_30", &TVDecoderCapability::supports4K30},        {"p4k_60", &TVDecoderCapability::supports4K60},
    {"p4k_120", &TVDecoderCapability::supports4K120},      {"p4k_144", &TVDecoderCapability::supports4K144},
}};

// Rows 720, 1080, 1440, 4K; columns 30, 60, 120, 144 (kFlagKeys' order).
std::size_t sizeClass(std::int64_t longSide, std::int64_t shortSide) {
  // Both sides must fit, so 1920×1200 falls into the 1440 class because of its short side, and
  // 3440×1440 into the 4K class because of its long one.
  if (longSide <= 1280 && shortSide <= 720) return 0;
  if (longSide <= 1920 && shortSide <= 1080) return 1;
  if (longSide <= 2560 && shortSide <= 1440) return 2;
  return 3;
}

std::size_t rateBucket(std::int64_t fps) {
  // A rate between two steps takes the higher one: 61 fps reads the 120 flag, and anything above
  // 120 reads the 144 flag.
  if (fps <= 30) return 0;
  if (fps <= 60) return 1;
  if (fps <= 120) return 2;
  return 3;
}

// Rounded half away from zero; "%.0f" when that does not fit an integer.
std::string wholeHertz(double rate) {
  const double rounded = std::round(rate);
  // Casting a double outside the integer's range is undefined, so the bounds stay just under 2^63.
  // NaN fails both comparisons and is also printed by snprintf. A rate of 59.94 gives "60".
  if (rounded >= -9.2e18 && rounded <= 9.2e18) return std::to_string(static_cast<std::int64_t>(rounded));
  // The largest finite double has 309 digits before the point, so sign and terminator fit too.
  char text[400];
  std::snprintf(text, sizeof text, "%.0f", rate);
  return text;
}

std::optional<TVDecoderCapability> optionalDecoder(const StrictJsonObject& object, std::string_view key) {
  const Json* member = object.member(key);
  if (member == nullptr) return std::nullopt;
  return member->get<TVDecoderCapability>();
}

}  // namespace

std::optional<bool> TVDecoderCapability::supports(std::int64_t width, std::int64_t height, std::int64_t fps) const {
  // Sorting the sides makes 1080×1920 and 1920×1080 the same question.
  const std::int64_t longSide = std::max(width, height);
  const std::int64_t shortSide = std::min(width, height);
  // A single maximum without the other is ignored. When both are given, exceeding them outweighs
  // even a flag that declares the mode supported.
  if (maxWidth && maxHeight) {
    const std::int64_t longMaximum = std::max(*maxWidth, *maxHeight);
    const std::int64_t shortMaximum = std::min(*maxWidth, *maxHeight);
    if (longMaximum < longSide || shortMaximum < shortSide) return false;
  }
  return this->*kFlagKeys[sizeClass(longSide, shortSide) * 4 + rateBucket(fps)].flag;
}

StreamProfile TVCapabilitySnapshot::resolved(const StreamProfile& profile) const {
  if (profile.videoCodec != StreamVideoCodec::automatic) return profile;
  StreamProfile concrete = profile;
  const bool large = profile.width >= 2560 || profile.height >= 1440;
  // Silence counts as acceptance here: with "p1440_60" absent, 2560×1440 at 60 fps still resolves
  // to HEVC, and only a declared false or an exceeded maximum sends it to H.264.
  const bool hevcTakesIt = hevc.supported && hevc.supports(profile.width, profile.height, profile.fps).value_or(true);
  // An automatic 4:4:4 profile must become H.264, since limitation() rejects 4:4:4 with any other
  // codec.
  const bool useHEVC = profile.chromaSampling != StreamChromaSampling::yuv444 && large && hevcTakesIt;
  concrete.videoCodec = useHEVC ? StreamVideoCodec::hevc : StreamVideoCodec::h264;
  return concrete;
}

std::optional<std::string> TVCapabilitySnapshot::limitation(const StreamProfile& requested) const {
  // Resolving first leaves a concrete codec, so the H.264-or-HEVC choices below never meet an
  // automatic one.
  const StreamProfile profile = resolved(requested);
  const bool isH264 = profile.videoCodec == StreamVideoCodec::h264;
  if (profile.chromaSampling == StreamChromaSampling::yuv444) {
    if (!isH264 || profile.dynamicRange == StreamDynamicRange::hdr) return Tr("mac_error_444_h264_sdr");
    if (!h264444 || !h264444->supported) return Tr("mac_error_444_receiver");
  }
  const TVDecoderCapability& entry = isH264 ? h264 : hevc;
  const std::string name = isH264 ? "H.264" : "HEVC";
  if (!entry.supported) return "TV tidak menyediakan decoder " + name + " yang diperlukan";
  // Comparing the optional with false matches only a declared refusal; an empty optional is
  // unequal to false and passes.
  if (entry.supports(profile.width, profile.height, profile.fps) == false) {
    return "TV tidak mendukung " + std::to_string(profile.width) + "\u00D7" + std::to_string(profile.height) + " @ " +
           std::to_string(profile.fps) + " FPS dengan codec " + name + ". Pilih resolusi atau FPS yang lebih rendah.";
  }
  // The 1 Hz margin lets 60 fps run on a 59.94 Hz display, while 120 fps on 60 Hz is refused. A
  // reported rate of 1 or less is treated as no information.
  if (display && display->maxRefreshRate && *display->maxRefreshRate > 1.0 &&
      static_cast<double>(profile.fps) > *display->maxRefreshRate + 1.0) {
    return "Layar Receiver maksimal " + wholeHertz(*display->maxRefreshRate) + " Hz sehingga profil " +
           std::to_string(profile.fps) + " FPS tidak dapat ditampilkan dengan benar.";
  }
  return std::nullopt;
}

void from_json(const Json& json, TVDecoderCapability& decoder) {
  const StrictJsonObject object(json);
  // Filled apart and moved in at the end, so a throw while reading leaves the caller's value as it
  // was.
  TVDecoderCapability decoded;
  decoded.supported = object.boolean("supported");
  decoded.decoder = object.optionalString("decoder");
  decoded.hardware = object.optionalBoolean("hardware");
  decoded.maxWidth = object.optionalInteger("maxWidth");
  decoded.maxHeight = object.optionalInteger("maxHeight");
  for (const FlagKey& entry : kFlagKeys) decoded.*entry.flag = object.optionalBoolean(entry.key);
  decoder = std::move(decoded);
}

void from_json(const Json& json, TVDisplayCapability& display) {
  const StrictJsonObject object(json);
  display = TVDisplayCapability{object.optionalInteger("width"), object.optionalInteger("height"),
                                object.optionalNumber("maxRefreshRate")};
}

void from_json(const Json& json, TVCapabilitySnapshot& snapshot) {
  const StrictJsonObject object(json);
  TVCapabilitySnapshot decoded;
  decoded.device = object.string("device");
  decoded.apiLevel = object.integer("apiLevel");
  // Both plain decoders are required, whereas the 4:4:4 decoder and the display may be absent and
  // then stay empty.
  decoded.h264 = object.required("h264").get<TVDecoderCapability>();
  decoded.h264444 = optionalDecoder(object, "h264444");
  decoded.hevc = object.required("hevc").get<TVDecoderCapability>();
  if (const Json* display = object.member("display")) decoded.display = display->get<TVDisplayCapability>();
  snapshot = std::move(decoded);
}

}  // namespace zyl::host
