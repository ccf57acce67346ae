// Full-resolution chroma against the exact BT.709 formulas: every pixel of
// widths that end inside and outside the vector steps, on random colours.
#include "platform/capture/impl/bgra_to_yuv.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zyl::platform::x11 {
namespace {

struct Exact {
  double y, cb, cr;
};

Exact exactYuv(const std::uint8_t* bgra, bool full) {
  const double b = bgra[0] / 255.0, g = bgra[1] / 255.0, r = bgra[2] / 255.0;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double cb = (b - y) / 1.8556, cr = (r - y) / 1.5748;
  const auto clamp = [](double v) { return std::clamp(v, 0.0, 255.0); };
  if (full) return {clamp(255 * y), clamp(128 + 255 * cb), clamp(128 + 255 * cr)};
  return {16 + 219 * y, 128 + 224 * cb, 128 + 224 * cr};
}

TEST(BgraToYuv, FullResolutionChromaMatchesTheFormulasWithinOneLevel) {
  std::mt19937 rng(7);
  for (const bool full : {false, true})
    for (const int width : {1, 15, 16, 17, 33, 1920}) {
      SCOPED_TRACE(std::to_string(width) + (full ? " full" : " video"));
      const int height = 3;
      const std::size_t stride = static_cast<std::size_t>(width) * 4 + 12;  // rows padded, as X pads them
      std::vector<std::uint8_t> pixels(stride * height);
      // Random colours with the extremes frequent, where clamping shows.
      for (auto& byte : pixels) {
        const unsigned pick = rng() % 8;
        byte = static_cast<std::uint8_t>(pick == 0 ? 0 : pick == 1 ? 255 : rng() % 256);
      }
      std::vector<std::uint8_t> luma(static_cast<std::size_t>(width) * height, 0x5a);
      std::vector<std::uint8_t> chroma(static_cast<std::size_t>(width) * 2 * height, 0x5a);
      convertToNV24({pixels.data(), stride, width, height},
                    {luma.data(), static_cast<std::size_t>(width), chroma.data(), static_cast<std::size_t>(width) * 2},
                    full);
      double worst = 0;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const auto want = exactYuv(&pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4], full);
          const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
          worst = std::max({worst, std::abs(luma[at] - want.y), std::abs(chroma[2 * at] - want.cb),
                            std::abs(chroma[2 * at + 1] - want.cr)});
        }
      EXPECT_LE(worst, 1.0);
    }
}

}  // namespace
}  // namespace zyl::platform::x11
