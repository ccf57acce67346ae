#include "platform/capture/impl/bgra_to_yuv.hpp"

#include <immintrin.h>

#include <algorithm>

namespace zyl::platform::x11 {
namespace {

// Fixed-point weights with 15 fractional bits (they fit 16-bit multiplies);
// offsets hold the rounding half. Chroma is computed from sums of 2×2
// pixels in 4:2:0, which carry two more bits.
constexpr int kBits = 15;

struct Weights {
  std::int16_t yb, yg, yr;
  std::int32_t yOffset;
  std::int16_t ub, ug, ur, vb, vg, vr;
};

constexpr std::int16_t fixed(double value) {
  return static_cast<std::int16_t>(value * (1 << kBits) + (value < 0 ? -0.5 : 0.5));
}

constexpr Weights weightsFor(bool fullRange) {
  constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
  const double ys = fullRange ? 1.0 : 219.0 / 255.0;
  const double cs = fullRange ? 1.0 : 224.0 / 255.0;
  const double cb = cs / (2 * (1 - kb));
  const double cr = cs / (2 * (1 - kr));
  return {fixed(ys * kb),   fixed(ys * kg),  fixed(ys * kr),  (fullRange ? 0 : 16 << kBits) + (1 << (kBits - 1)),
          fixed(cb * (1 - kb)), fixed(-cb * kg), fixed(-cb * kr), fixed(-cr * kb), fixed(-cr * kg), fixed(cr * (1 - kr))};
}

constexpr Weights kFull = weightsFor(true);
constexpr Weights kVideo = weightsFor(false);
constexpr std::int32_t kChromaOffset = (128 << kBits) + (1 << (kBits - 1));
constexpr std::int32_t kChromaOffset420 = (128 << (kBits + 2)) + (1 << (kBits + 1));

inline std::uint8_t clampByte(std::int32_t value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

void lumaRow(const std::uint8_t* source, std::uint8_t* luma, int from, int width, const Weights& w) {
  for (int x = from; x < width; ++x) {
    const std::uint8_t* p = source + 4 * x;
    luma[x] = clampByte((w.yb * p[0] + w.yg * p[1] + w.yr * p[2] + w.yOffset) >> kBits);
  }
}

void chromaRow420(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* chroma, int from, int pairs,
                  const Weights& w) {
  for (int x = from; x < pairs; ++x) {
    const std::uint8_t* a = top + 8 * x;
    const std::uint8_t* b = bottom + 8 * x;
    const std::int32_t sb = a[0] + a[4] + b[0] + b[4];
    const std::int32_t sg = a[1] + a[5] + b[1] + b[5];
    const std::int32_t sr = a[2] + a[6] + b[2] + b[6];
    chroma[2 * x] = clampByte((w.ub * sb + w.ug * sg + w.ur * sr + kChromaOffset420) >> (kBits + 2));
    chroma[2 * x + 1] = clampByte((w.vb * sb + w.vg * sg + w.vr * sr + kChromaOffset420) >> (kBits + 2));
  }
}

void chromaRow444(const std::uint8_t* source, std::uint8_t* chroma, int width, const Weights& w) {
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* p = source + 4 * x;
    chroma[2 * x] = clampByte((w.ub * p[0] + w.ug * p[1] + w.ur * p[2] + kChromaOffset) >> kBits);
    chroma[2 * x + 1] = clampByte((w.vb * p[0] + w.vg * p[1] + w.vr * p[2] + kChromaOffset) >> kBits);
  }
}

// The odd last column's chroma: its pixel stands for both of the pair.
void chromaEdge420(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* chroma, const Weights& w) {
  const std::uint8_t pair[2][8] = {{top[0], top[1], top[2], top[3], top[0], top[1], top[2], top[3]},
                                   {bottom[0], bottom[1], bottom[2], bottom[3], bottom[0], bottom[1], bottom[2],
                                    bottom[3]}};
  chromaRow420(pair[0], pair[1], chroma, 0, 1, w);
}

// --- AVX2: 16-bit multiplies of each pixel's B, G, R words with their
// weights (pmaddwd), two horizontal adds to whole sums, then packing with
// saturation, which is the clamp.

[[gnu::target("avx2")]] inline __m256i weightVector(std::int16_t b, std::int16_t g, std::int16_t r) {
  return _mm256_setr_epi16(b, g, r, 0, b, g, r, 0, b, g, r, 0, b, g, r, 0);
}

// Eight pixels' weighted sums, in pixel order.
[[gnu::target("avx2")]] inline __m256i pixelSums(__m256i pixels, __m256i weights) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi8(pixels, zero), weights);
  const __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi8(pixels, zero), weights);
  return _mm256_hadd_epi32(low, high);
}

[[gnu::target("avx2")]] int lumaRowAvx2(const std::uint8_t* source, std::uint8_t* luma, int width, const Weights& w) {
  const __m256i weights = weightVector(w.yb, w.yg, w.yr);
  const __m256i offset = _mm256_set1_epi32(w.yOffset);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    __m256i y[4];
    for (int group = 0; group < 4; ++group) {
      const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * (x + 8 * group)));
      y[group] = _mm256_srai_epi32(_mm256_add_epi32(pixelSums(pixels, weights), offset), kBits);
    }
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(y[0], y[1]), _mm256_packs_epi32(y[2], y[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(luma + x), _mm256_permutevar8x32_epi32(bytes, order));
  }
  return x;
}

// Eight pixels' weighted sums over two rows, in pixel order.
[[gnu::target("avx2")]] inline __m256i columnSums(__m256i top, __m256i bottom, __m256i weights) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low = _mm256_add_epi16(_mm256_unpacklo_epi8(top, zero), _mm256_unpacklo_epi8(bottom, zero));
  const __m256i high = _mm256_add_epi16(_mm256_unpackhi_epi8(top, zero), _mm256_unpackhi_epi8(bottom, zero));
  return _mm256_hadd_epi32(_mm256_madd_epi16(low, weights), _mm256_madd_epi16(high, weights));
}

// Eight Cb (or Cr) sums of 16 pixels over two rows, in the order
// 0 1 4 5 | 2 3 6 7.
[[gnu::target("avx2")]] inline __m256i pairSums(__m256i top0, __m256i bottom0, __m256i top1, __m256i bottom1,
                                                __m256i weights) {
  return _mm256_hadd_epi32(columnSums(top0, bottom0, weights), columnSums(top1, bottom1, weights));
}

[[gnu::target("avx2")]] int chromaRow420Avx2(const std::uint8_t* top, const std::uint8_t* bottom,
                                             std::uint8_t* chroma, int pairs, const Weights& w) {
  const __m256i uWeights = weightVector(w.ub, w.ug, w.ur);
  const __m256i vWeights = weightVector(w.vb, w.vg, w.vr);
  const __m256i offset = _mm256_set1_epi32(kChromaOffset420);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int x = 0;
  for (; x + 8 <= pairs; x += 8) {
    const auto* topPixels = reinterpret_cast<const __m256i*>(top + 8 * x);
    const auto* bottomPixels = reinterpret_cast<const __m256i*>(bottom + 8 * x);
    const __m256i t0 = _mm256_loadu_si256(topPixels), t1 = _mm256_loadu_si256(topPixels + 1);
    const __m256i b0 = _mm256_loadu_si256(bottomPixels), b1 = _mm256_loadu_si256(bottomPixels + 1);
    const __m256i u = _mm256_srai_epi32(_mm256_add_epi32(pairSums(t0, b0, t1, b1, uWeights), offset), kBits + 2);
    const __m256i v = _mm256_srai_epi32(_mm256_add_epi32(pairSums(t0, b0, t1, b1, vWeights), offset), kBits + 2);
    const __m256i words = _mm256_packs_epi32(_mm256_unpacklo_epi32(u, v), _mm256_unpackhi_epi32(u, v));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chroma + 2 * x), _mm256_castsi256_si128(bytes));
  }
  return x;
}

template <bool kAvx2>
void nv12Picture(const BgraPicture& s, const YuvPlanes& t, const Weights& w) {
  const int pairs = s.width / 2;
  const auto luma = [&](const std::uint8_t* row, std::uint8_t* out) {
    int x = 0;
    if constexpr (kAvx2) x = lumaRowAvx2(row, out, s.width, w);
    lumaRow(row, out, x, s.width, w);
  };
  for (int y = 0; y < s.height; y += 2) {
    const std::uint8_t* top = s.pixels + static_cast<std::size_t>(y) * s.stride;
    const std::uint8_t* bottom = y + 1 < s.height ? top + s.stride : top;
    luma(top, t.luma + static_cast<std::size_t>(y) * t.lumaStride);
    if (y + 1 < s.height) luma(bottom, t.luma + static_cast<std::size_t>(y + 1) * t.lumaStride);
    std::uint8_t* chroma = t.chroma + static_cast<std::size_t>(y / 2) * t.chromaStride;
    int x = 0;
    if constexpr (kAvx2) x = chromaRow420Avx2(top, bottom, chroma, pairs, w);
    chromaRow420(top, bottom, chroma, x, pairs, w);
    if (s.width % 2 != 0) chromaEdge420(top + 8 * pairs, bottom + 8 * pairs, chroma + 2 * pairs, w);
  }
}

template <bool kAvx2>
void nv24Picture(const BgraPicture& s, const YuvPlanes& t, const Weights& w) {
  for (int y = 0; y < s.height; ++y) {
    const std::uint8_t* row = s.pixels + static_cast<std::size_t>(y) * s.stride;
    std::uint8_t* luma = t.luma + static_cast<std::size_t>(y) * t.lumaStride;
    int x = 0;
    if constexpr (kAvx2) x = lumaRowAvx2(row, luma, s.width, w);
    lumaRow(row, luma, x, s.width, w);
    chromaRow444(row, t.chroma + static_cast<std::size_t>(y) * t.chromaStride, s.width, w);
  }
}

bool hasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

}  // namespace

void convertToNV12(const BgraPicture& source, const YuvPlanes& target, bool fullRange) {
  if (source.width <= 0 || source.height <= 0) return;
  const Weights& w = fullRange ? kFull : kVideo;
  if (hasAvx2()) nv12Picture<true>(source, target, w);
  else nv12Picture<false>(source, target, w);
}

void convertToNV24(const BgraPicture& source, const YuvPlanes& target, bool fullRange) {
  if (source.width <= 0 || source.height <= 0) return;
  const Weights& w = fullRange ? kFull : kVideo;
  if (hasAvx2()) nv24Picture<true>(source, target, w);
  else nv24Picture<false>(source, target, w);
}

}  // namespace zyl::platform::x11
