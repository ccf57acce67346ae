/*
 * Turns a raw setting into one of four cases and derives an encode profile from it. Size and rate
 * alone decide the bitrate; the case decides latency, frame delay and speed priority.
 */
#include "stream-core/protocol/host_encoder_response.hpp"

#include <algorithm>

namespace zyl::core {

std::optional<ZYLHostEncoderResponse> ZYLHostEncoderResponse::fromRawValue(int rawValue) {
  for (const Case value : allCases())
    if (value == rawValue) return ZYLHostEncoderResponse(value);
  return std::nullopt;
}

ZYLDeviceCodecProfile ZYLHostEncoderResponse::profile(std::int64_t width, std::int64_t height,
                                                      std::int64_t fps) const {
  constexpr std::int64_t kMaximumMbps = 35;
  const std::int64_t base = width >= 1920 || height >= 1080 ? 12 : 7;
  // Every rate from 150 fps up reaches the cap; holding fps there first
  // keeps the product far inside 64 bits.
  const std::int64_t rate = std::clamp<std::int64_t>(fps, 30, 150);
  // 1920 x 1080 at 60 gives 12 * 60 / 30 = 24, and at 120 the product 48 is cut to 35. Division
  // comes last, so 7 * 45 / 30 truncates once, to 10.
  const std::int64_t mbps = std::min(base * rate / 30, kMaximumMbps);

  const bool fitsLowLatency = width > 0 && height > 0 && std::min(width, height) <= 1080 &&
                              std::max(width, height) <= 1920;
  ZYLDeviceCodecProfile result;
  result.width = width;
  result.height = height;
  // The profile keeps the caller's fps; the clamped rate serves the bitrate only.
  result.fps = fps;
  result.bitDepth = 8;
  result.bitrate = mbps * 1'000'000;
  result.lowLatency = value_ == lowestLatency && fitsLowLatency;
  result.hdr = false;
  result.chroma444 = false;
  result.maximumFrameDelayCount = rawValue();
  result.prioritizeEncodingSpeed = value_ == lowestLatency || value_ == balanced;
  return result;
}

}  // namespace zyl::core
