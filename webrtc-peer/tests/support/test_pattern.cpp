/*
 * Computes each luma sample from the position and the pattern number alone, so painting and
 * comparing share one formula and no reference picture has to be kept. The number sits in the top
 * rows as 16 blocks, lowest bit at the left, and is read back by sampling block centres.
 */
#include "test_pattern.hpp"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace zyl::internet::webrtc::test {
namespace {

constexpr int kBits = 16;
constexpr int kBlockHeight = 32;

// The luma of pattern `index` at (x, y).
std::uint8_t luma(int width, int x, int y, std::uint32_t index) {
  if (y < kBlockHeight) {
    // At width 640 a block is 40 pixels wide, so x = 100 falls in block 2 and shows bit 2.
    const int block = x * kBits / width;
    return ((index >> block) & 1u) != 0 ? 235 : 16;
  }
  // A slow diagonal ramp under large drifting squares: real motion and
  // edges, yet easy enough to keep sharp at a modest rate.
  const int shifted = x + static_cast<int>(index) * 2;
  // Stays within 40 to 215 (40 + 127 + 48), so the cast cannot wrap.
  return static_cast<std::uint8_t>(40 + ((shifted + y) / 8) % 128 + ((shifted / 80 + y / 80) % 2) * 48);
}

}  // namespace

void paint_pattern(AVFrame& frame, std::uint32_t index) {
  for (int y = 0; y < frame.height; ++y) {
    auto* row = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
    for (int x = 0; x < frame.width; ++x) row[x] = luma(frame.width, x, y, index);
  }
  for (int plane = 1; plane < 3; ++plane) {
    for (int y = 0; y < frame.height / 2; ++y) {
      auto* row = frame.data[plane] + static_cast<std::ptrdiff_t>(y) * frame.linesize[plane];
      for (int x = 0; x < frame.width / 2; ++x) row[x] = static_cast<std::uint8_t>(plane == 1 ? 96 + x % 64 : 160);
    }
  }
}

std::uint32_t pattern_index(const AVFrame& frame) {
  std::uint32_t index = 0;
  for (int bit = 0; bit < kBits; ++bit) {
    // The middle of the block, away from edges that coding blurs: at width 640, bit 2 gives 5 *
    // 640 / 32 = 100.
    const int x = (2 * bit + 1) * frame.width / (2 * kBits);
    const auto value = frame.data[0][static_cast<std::ptrdiff_t>(kBlockHeight / 2) * frame.linesize[0] + x];
    if (value > 128) index |= 1u << bit;
  }
  // Holds the low 16 bits, so pattern 65,536 reads back as 0.
  return index;
}

double pattern_psnr(const AVFrame& frame, std::uint32_t index) {
  double squared = 0;
  for (int y = 0; y < frame.height; ++y) {
    const auto* row = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
    for (int x = 0; x < frame.width; ++x) {
      const double difference = row[x] - luma(frame.width, x, y, index);
      squared += difference * difference;
    }
  }
  const double mean = squared / (static_cast<double>(frame.width) * frame.height);
  // An exact match would divide by zero, so it is reported as 100 dB.
  return mean == 0 ? 100.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

}  // namespace zyl::internet::webrtc::test
