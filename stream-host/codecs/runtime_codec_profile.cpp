/*
 * Converts a codec profile to its C record and to and from JSON. The two paths treat large or
 * negative numbers differently: native() pulls them into the unsigned 32-bit range without an
 * error, while to_json writes the signed 64-bit values unclamped.
 */
#include "stream-host/codecs/runtime_codec_profile.hpp"

#include <algorithm>
#include <limits>

#include "stream-host/profile/strict_json.hpp"

namespace zyl::host {
namespace {

// Clamps before the cast because a bare cast would wrap: -5 gives 0 here, not 4294967291.
std::uint32_t clampedUInt32(std::int64_t value) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

ZYLCodecProfile RuntimeCodecProfile::native() const {
  return ZYLCodecProfile{clampedUInt32(width),
                         clampedUInt32(height),
                         clampedUInt32(fps),
                         clampedUInt32(bitDepth),
                         clampedUInt32(bitrate),
                         static_cast<std::uint8_t>(lowLatency),
                         static_cast<std::uint8_t>(hdr),
                         static_cast<std::uint8_t>(chroma444)};
}

void to_json(platform::Json& json, const RuntimeCodecProfile& profile) {
  json = platform::Json{{"width", profile.width},     {"height", profile.height},         {"fps", profile.fps},
                        {"bitDepth", profile.bitDepth}, {"bitrate", profile.bitrate},      {"lowLatency", profile.lowLatency},
                        {"hdr", profile.hdr},         {"chroma444", profile.chroma444}, {"rtp", profile.rtp}};
}

// The braces fill the fields by position, so the reads must keep the struct's declaration order;
// two swapped integers would still compile. The assignment runs after all nine reads, so a throw
// leaves `profile` unchanged.
void from_json(const platform::Json& json, RuntimeCodecProfile& profile) {
  const StrictJsonObject object(json);
  profile = RuntimeCodecProfile{object.integer("width"),        object.integer("height"),   object.integer("fps"),
                                object.integer("bitDepth"),     object.integer("bitrate"),  object.boolean("lowLatency"),
                                object.boolean("hdr"),          object.boolean("chroma444"), object.boolean("rtp")};
}

}  // namespace zyl::host
