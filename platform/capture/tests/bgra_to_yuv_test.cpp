// Both layouts against the exact BT.709 formulas, on random colours with the
// extremes frequent; and every vector path byte for byte against the scalar
// one, on widths that end inside and outside each path's steps.
#include "platform/capture/impl/bgra_to_yuv.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zyl::platform::x11 {
namespace {

// Unrounded levels on the 8-bit scale, so that a test can measure how far the converted bytes are
// off.
struct Exact {
  double y, cb, cr;
};

// Takes one pixel in the byte order B, G, R. Pure blue has y = 0.0722 and cb = 0.5: in video range
// that is Y 31.8 and Cb 240, in full range Y 18.4 and Cb 255.5, which the clamp holds at 255.
Exact exactYuv(const std::uint8_t* bgra, bool full) {
  const double b = bgra[0] / 255.0, g = bgra[1] / 255.0, r = bgra[2] / 255.0;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  // The divisors are 2 * (1 - 0.0722) and 2 * (1 - 0.2126); they bring both differences into -0.5
  // to 0.5.
  const double cb = (b - y) / 1.8556, cr = (r - y) / 1.5748;
  const auto clamp = [](double v) { return std::clamp(v, 0.0, 255.0); };
  if (full) return {clamp(255 * y), clamp(128 + 255 * cb), clamp(128 + 255 * cr)};
  // No clamp is needed here: luma ends at 235 and chroma at 240.
  return {16 + 219 * y, 128 + 224 * cb, 128 + 224 * cr};
}

TEST(BgraToYuv, FullResolutionChromaMatchesTheFormulasWithinOneLevel) {
  // A fixed seed gives the same colours on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (const bool full : {false, true})
    for (const int width : {1, 15, 16, 17, 33, 1920}) {
      SCOPED_TRACE(std::to_string(width) + (full ? " full" : " video"));
      const int height = 3;
      // At width 1 a row takes 16 bytes, 4 of them colour. A converter that stepped by width * 4
      // would read the wrong bytes from the second row on.
      const std::size_t stride = static_cast<std::size_t>(width) * 4 + 12;  // rows padded, as X pads them
      std::vector<std::uint8_t> pixels(stride * height);
      // Random colours with the extremes frequent, where clamping shows.
      for (auto& byte : pixels) {
        // Two picks in eight force an extreme, so about a quarter of the bytes are 0 or 255 by
        // choice.
        const unsigned pick = rng() % 8;
        byte = static_cast<std::uint8_t>(pick == 0 ? 0 : pick == 1 ? 255 : rng() % 256);
      }
      // The fill is level 90, so a sample the converter skips shows up wherever the wanted level
      // is not close to that.
      std::vector<std::uint8_t> luma(static_cast<std::size_t>(width) * height, 0x5a);
      std::vector<std::uint8_t> chroma(static_cast<std::size_t>(width) * 2 * height, 0x5a);
      convertToNV24({pixels.data(), stride, width, height},
                    {luma.data(), static_cast<std::size_t>(width), chroma.data(), static_cast<std::size_t>(width) * 2},
                    full);
      double worst = 0;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const auto want = exactYuv(&pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4], full);
          // One chroma pair per pixel, so the pair starts at twice the luma index: at width 16,
          // pixel (3, 1) has luma 19, Cb 38 and Cr 39.
          const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
          worst = std::max({worst, std::abs(luma[at] - want.y), std::abs(chroma[2 * at] - want.cb),
                            std::abs(chroma[2 * at + 1] - want.cr)});
        }
      // Rounding to a byte costs up to half a level; the other half is left to the converter's
      // arithmetic.
      EXPECT_LE(worst, 1.0);
    }
}

// Judges chroma only. Both sizes are even, so each block has its four pixels; odd edges are
// compared with the scalar path in the last test.
TEST(BgraToYuv, HalfResolutionChromaMatchesTheFormulasOnEachBlockWithinOneLevel) {
  std::mt19937 rng(11);
  for (const bool full : {false, true}) {
    const int width = 64, height = 4;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * 4 * height);
    for (auto& byte : pixels) {
      const unsigned pick = rng() % 8;
      byte = static_cast<std::uint8_t>(pick == 0 ? 0 : pick == 1 ? 255 : rng() % 256);
    }
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(width) * height);
    // Two rows of 32 pairs, 64 bytes each.
    std::vector<std::uint8_t> chroma(static_cast<std::size_t>(width) * height / 2);
    convertToNV12({pixels.data(), static_cast<std::size_t>(width) * 4, width, height},
                  {luma.data(), static_cast<std::size_t>(width), chroma.data(), static_cast<std::size_t>(width)}, full);
    double worst = 0;
    for (int y = 0; y < height; y += 2)
      for (int x = 0; x < width; x += 2) {
        // The exact chroma of the block's mean colour.
        double sums[3] = {};
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx)
            for (int c = 0; c < 3; ++c) sums[c] += pixels[(static_cast<std::size_t>(y + dy) * width + x + dx) * 4 + c];
        const auto exactOf = [&](const double* channels) {
          const double b = channels[0] / 255.0, g = channels[1] / 255.0, r = channels[2] / 255.0;
          const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
          const double cs = full ? 255 : 224;
          // Clamped after the averaging: four pure blue pixels give 255.5 in full range and are
          // held at 255. Clamping each pixel first could shift the mean.
          return std::pair{std::clamp(128 + cs * (b - l) / 1.8556, 0.0, 255.0),
                           std::clamp(128 + cs * (r - l) / 1.5748, 0.0, 255.0)};
        };
        const double means[3] = {sums[0] / 4, sums[1] / 4, sums[2] / 4};
        const auto [cb, cr] = exactOf(means);
        // x is even and already twice the block's column, so it serves as the byte offset of the
        // pair: block (6, 2) has Cb at 64 + 6 = 70 and Cr at 71.
        const std::size_t at = static_cast<std::size_t>(y / 2) * width + static_cast<std::size_t>(x);
        worst = std::max({worst, std::abs(chroma[at] - cb), std::abs(chroma[at + 1] - cr)});
      }
    EXPECT_LE(worst, 1.0) << (full ? "full" : "video");
  }
}

// Whole buffers, row padding included, so that comparing two of them also compares what lies past
// the rows.
struct Planes {
  std::vector<std::uint8_t> luma, chroma;
  bool operator==(const Planes&) const = default;
};

TEST(BgraToYuv, EveryPathGivesTheScalarPathsBytes) {
  std::mt19937 rng(5);
  const auto paths = availableConversionPaths();
  // The scalar path is the yardstick below, so nothing is worth comparing unless it heads the
  // list.
  ASSERT_EQ(paths.front(), ConversionPath::scalar);
  // Odd widths and heights leave a last column or row without a partner in the half-resolution
  // layout; each path must treat it as the scalar one does.
  for (const int width : {1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 97, 1920})
    for (const int height : {1, 2, 3, 5})
      for (const bool full : {false, true}) {
        const std::size_t stride = static_cast<std::size_t>(width) * 4 + 28;
        std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(height));
        for (auto& byte : pixels) {
          const unsigned pick = rng() % 6;
          byte = static_cast<std::uint8_t>(pick == 0 ? 0 : pick == 1 ? 255 : rng() % 256);
        }
        const BgraPicture picture{pixels.data(), stride, width, height};
        // Rows padded past the picture, so that a write beyond a row shows.
        const std::size_t lumaStride = static_cast<std::size_t>(width) + 40;
        // Half-resolution chroma rounds an odd width up to whole pairs: width 15 needs 8 pairs, 16
        // bytes, before the padding.
        const std::size_t nv12Chroma = static_cast<std::size_t>((width + 1) / 2 * 2) + 40;
        const std::size_t nv24Chroma = static_cast<std::size_t>(width) * 2 + 40;
        const auto convert = [&](ConversionPath path, bool halfChroma) {
          const std::size_t chromaStride = halfChroma ? nv12Chroma : nv24Chroma;
          // The same rounding for rows: height 5 gives 3 chroma rows.
          const std::size_t chromaRows = halfChroma ? static_cast<std::size_t>((height + 1) / 2) : static_cast<std::size_t>(height);
          Planes out{std::vector<std::uint8_t>(lumaStride * static_cast<std::size_t>(height), 0x5a),
                     std::vector<std::uint8_t>(chromaStride * chromaRows, 0x5a)};
          const YuvPlanes planes{out.luma.data(), lumaStride, out.chroma.data(), chromaStride};
          if (halfChroma) convertToNV12With(path, picture, planes, full);
          else convertToNV24With(path, picture, planes, full);
          return out;
        };
        for (const bool halfChroma : {true, false}) {
          // Both conversions start from the same fill, so a path that writes past a row where the
          // scalar one does not differs in the padding and fails.
          const Planes scalar = convert(ConversionPath::scalar, halfChroma);
          for (const ConversionPath path : paths) {
            SCOPED_TRACE(std::string(conversionPathName(path)) + " " + std::to_string(width) + "x" +
                         std::to_string(height) + (full ? " full" : " video") + (halfChroma ? " NV12" : " NV24"));
            EXPECT_TRUE(convert(path, halfChroma) == scalar);
          }
        }
      }
}

}  // namespace
}  // namespace zyl::platform::x11
