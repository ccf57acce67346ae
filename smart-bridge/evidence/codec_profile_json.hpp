#pragma once
// Codec profiles as JSON: the player's evidence request and the eight-member
// profile object. Pure functions; any thread.
//
// Refusals are std::runtime_error carrying one fixed text.
#include <cstdint>

#include "platform/json.hpp"
#include "smart-bridge/media/media_rules.hpp"
#include "smart-bridge/media/zyl_media.h"

namespace zyl::video {

// The profile a player's evidence request asks for: exactly its 15 members,
// "sessionFps" up to `fps_bound`, which must be 24..1000 ("Invalid transport
// FPS bound"). Failures: "Invalid capability request", "Invalid capability
// identity", "Invalid capability number", "Invalid capability flag",
// "Invalid capability profile".
ZYLCodecProfile evidence_profile(const platform::Json& request, std::uint32_t fps_bound);

// {"width", "height", "fps", "bitDepth", "bitrate", "lowLatency", "hdr", "chroma444"}.
platform::Json profile_json(const ZYLCodecProfile& profile);

// The inverse of profile_json for a profile within the product's bounds.
// Failures: "Invalid media profile", "Invalid media number", "Invalid media flag".
ZYLCodecProfile media_profile(const platform::Json& json);

}  // namespace zyl::video
