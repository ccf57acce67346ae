#pragma once
// The numbers behind the media rules of zyl_media.h, for C++ callers.
#include <array>
#include <cstdint>

#include "smart-bridge/media/zyl_media.h"

namespace zyl::video {

inline constexpr std::uint32_t automatic = 0;
inline constexpr std::uint32_t h264 = 2;
inline constexpr std::uint32_t hevc = 3;
inline constexpr std::uint32_t av1 = 4;

inline constexpr std::uint16_t h264_bit = 0x002;
inline constexpr std::uint16_t hevc_bit = 0x008;
inline constexpr std::uint16_t av1_bit = 0x100;

inline constexpr std::uint32_t normal_mode = 0;
inline constexpr std::uint32_t uncapped_mode = 1;

// The order in which every codec is tried.
inline constexpr std::array<std::uint32_t, 3> codecs{av1, hevc, h264};

// Frame-rate class references of the automatic bitrate: up to 30, 31..60, above 60.
inline constexpr std::array<std::uint32_t, 3> reference_fps{30, 60, 120};

// Automatic bitrates in Mbit/s by size row (1280x720, 1920x1080, 2560x1440,
// 3840x2160), frame-rate class, route (local native, local smart, internet)
// and codec (H.264, HEVC, AV1); 0 means no value.
extern const std::uint8_t rates[4][3][3][3];

// A profile within the product's bounds: 1..16384 × 1..16384 at 1..1000 fps,
// bit depth 8 or 10, flags 0 or 1, HDR only at bit depth 10. The bitrate is
// left to the caller.
bool profile_in_bounds(const ZYLCodecProfile& profile);

// Every field equal, the bitrate included.
bool same_profile(const ZYLCodecProfile& a, const ZYLCodecProfile& b) noexcept;

// The standard bitrate of a size and frame rate in Mbit/s: the tier of the
// pixel count scaled by fps / 60, rounded down, held to 3..100.
std::uint32_t standard_bitrate(std::uint64_t width, std::uint64_t height, std::uint64_t fps);

}  // namespace zyl::video
