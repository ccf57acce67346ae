/*
 * Converts a codec profile to 32-bit integers for the C side, clamping each number and turning
 * flags into 0 or 1. prioritizeEncodingSpeed has no counterpart there and is dropped.
 */
#include "stream-core/device_codec_profile.hpp"

#include <algorithm>
#include <limits>

namespace zyl::core {
namespace {

// -5 becomes 0 and 5,000,000,000 becomes 4,294,967,295, where a bare cast would wrap to
// 705,032,704.
std::uint32_t clampToU32(std::int64_t value) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

ZYLDeviceCodecNativeProfile ZYLDeviceCodecProfile::native() const {
  return {clampToU32(width),   clampToU32(height), clampToU32(fps), clampToU32(bitDepth),
          clampToU32(bitrate), lowLatency ? 1u : 0u, hdr ? 1u : 0u,  chroma444 ? 1u : 0u,
          clampToU32(maximumFrameDelayCount)};
}

}  // namespace zyl::core
