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

void chromaRow444(const std::uint8_t* source, std::uint8_t* chroma, int from, int width, const Weights& w) {
  for (int x = from; x < width; ++x) {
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

// --- AVX2. Each pixel's bytes split into the words [B, R] (even bytes) and
// [G, A] (odd bytes); one 16-bit multiply-add of each with its weights gives
// the pixel's sum in a 32-bit lane, in pixel order. For 4:2:0 the two rows'
// words are added, and a horizontal add of 32-bit lanes sums neighbours
// without carrying between the words. Packing with saturation is the clamp.

[[gnu::target("avx2")]] inline __m256i weightPairs(std::int16_t first, std::int16_t second) {
  return _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint16_t>(first)) |
                           static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(second)) << 16));
}

struct SplitPixels {
  __m256i blueRed;
  __m256i greenAlpha;
};

[[gnu::target("avx2")]] inline SplitPixels split(const std::uint8_t* pixels) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
  return {_mm256_and_si256(bytes, _mm256_set1_epi16(0x00ff)), _mm256_srli_epi16(bytes, 8)};
}

struct AvxWeights {
  __m256i yBlueRed, yGreen, yOffset;
  __m256i uBlueRed, uGreen, vBlueRed, vGreen, chromaOffset;
};

[[gnu::target("avx2")]] inline AvxWeights avxWeights(const Weights& w) {
  return {weightPairs(w.yb, w.yr), weightPairs(w.yg, 0), _mm256_set1_epi32(w.yOffset),
          weightPairs(w.ub, w.ur), weightPairs(w.ug, 0), weightPairs(w.vb, w.vr),
          weightPairs(w.vg, 0),    _mm256_set1_epi32(kChromaOffset420)};
}

[[gnu::target("avx2")]] inline __m256i weighted(const SplitPixels& p, __m256i blueRed, __m256i green) {
  return _mm256_add_epi32(_mm256_madd_epi16(p.blueRed, blueRed), _mm256_madd_epi16(p.greenAlpha, green));
}

[[gnu::target("avx2")]] inline __m256i luma8(const SplitPixels& p, const AvxWeights& w) {
  return _mm256_srai_epi32(_mm256_add_epi32(weighted(p, w.yBlueRed, w.yGreen), w.yOffset), kBits);
}

// 16 luma bytes of two groups of eight pixels, in order.
[[gnu::target("avx2")]] inline void storeLuma16(std::uint8_t* out, __m256i first, __m256i second) {
  const __m256i words = _mm256_packs_epi32(first, second);  // 0-3 8-11 | 4-7 12-15
  const __m256i bytes = _mm256_packus_epi16(words, words);
  const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(ordered));
}

// One chroma component of each of eight pixels.
[[gnu::target("avx2")]] inline __m256i chroma8(const SplitPixels& p, __m256i blueRed, __m256i green, __m256i offset) {
  return _mm256_srai_epi32(_mm256_add_epi32(weighted(p, blueRed, green), offset), kBits);
}

// Cb and Cr of each pixel, interleaved: 16 pixels (32 bytes) a step.
[[gnu::target("avx2")]] inline void storeChroma16(std::uint8_t* out, const SplitPixels& p0, const SplitPixels& p1,
                                                  const AvxWeights& w) {
  const __m256i u0 = chroma8(p0, w.uBlueRed, w.uGreen, w.chromaOffset);
  const __m256i v0 = chroma8(p0, w.vBlueRed, w.vGreen, w.chromaOffset);
  const __m256i u1 = chroma8(p1, w.uBlueRed, w.uGreen, w.chromaOffset);
  const __m256i v1 = chroma8(p1, w.vBlueRed, w.vGreen, w.chromaOffset);
  // Words per 128-bit lane: u v pairs of pixels 0 1 | 4 5, 2 3 | 6 7 for each group of eight.
  const __m256i first = _mm256_packs_epi32(_mm256_unpacklo_epi32(u0, v0), _mm256_unpackhi_epi32(u0, v0));
  const __m256i second = _mm256_packs_epi32(_mm256_unpacklo_epi32(u1, v1), _mm256_unpackhi_epi32(u1, v1));
  // Bytes per lane: pixels 0-3 of the first group, then of the second | 4-7 likewise.
  const __m256i bytes = _mm256_packus_epi16(first, second);
  const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), ordered);
}

// One row's luma and its full-resolution chroma, 16 pixels a step; returns the pixels done.
[[gnu::target("avx2")]] int row444Avx2(const std::uint8_t* source, std::uint8_t* luma, std::uint8_t* chroma, int width,
                                       const Weights& w) {
  AvxWeights weights = avxWeights(w);
  weights.chromaOffset = _mm256_set1_epi32(kChromaOffset);
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const SplitPixels p0 = split(source + 4 * x), p1 = split(source + 4 * x + 32);
    storeLuma16(luma + x, luma8(p0, weights), luma8(p1, weights));
    storeChroma16(chroma + 2 * x, p0, p1, weights);
  }
  return x;
}

// Both rows' luma and their chroma, 16 pixels a step; returns the pixels done.
[[gnu::target("avx2")]] int rowPairAvx2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* topLuma,
                                        std::uint8_t* bottomLuma, std::uint8_t* chroma, int from, int width,
                                        const Weights& w) {
  const AvxWeights weights = avxWeights(w);
  int x = from;
  for (; x + 16 <= width; x += 16) {
    const SplitPixels t0 = split(top + 4 * x), t1 = split(top + 4 * x + 32);
    const SplitPixels b0 = split(bottom + 4 * x), b1 = split(bottom + 4 * x + 32);
    storeLuma16(topLuma + x, luma8(t0, weights), luma8(t1, weights));
    storeLuma16(bottomLuma + x, luma8(b0, weights), luma8(b1, weights));
    // Sums of 2×2 pixels, in the order 0 1 4 5 | 2 3 6 7.
    const SplitPixels sums{
        _mm256_hadd_epi32(_mm256_add_epi16(t0.blueRed, b0.blueRed), _mm256_add_epi16(t1.blueRed, b1.blueRed)),
        _mm256_hadd_epi32(_mm256_add_epi16(t0.greenAlpha, b0.greenAlpha),
                          _mm256_add_epi16(t1.greenAlpha, b1.greenAlpha))};
    const __m256i u = _mm256_srai_epi32(
        _mm256_add_epi32(weighted(sums, weights.uBlueRed, weights.uGreen), weights.chromaOffset), kBits + 2);
    const __m256i v = _mm256_srai_epi32(
        _mm256_add_epi32(weighted(sums, weights.vBlueRed, weights.vGreen), weights.chromaOffset), kBits + 2);
    const __m256i words = _mm256_packs_epi32(_mm256_unpacklo_epi32(u, v), _mm256_unpackhi_epi32(u, v));
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chroma + x), _mm256_castsi256_si128(ordered));
  }
  return x;
}

// --- AVX-512: the same arithmetic on 32 pixels of each row a step. The
// neighbours' sums take the even and odd 32-bit lanes of both groups with
// two permutes (there is no 512-bit horizontal add).

#define ZYL_AVX512 gnu::target("avx512f,avx512bw")

struct Split512 {
  __m512i blueRed;
  __m512i greenAlpha;
};

[[ZYL_AVX512]] inline Split512 split512(const std::uint8_t* pixels) {
  const __m512i bytes = _mm512_loadu_si512(pixels);
  return {_mm512_and_si512(bytes, _mm512_set1_epi16(0x00ff)), _mm512_srli_epi16(bytes, 8)};
}

[[ZYL_AVX512]] inline __m512i weightPairs512(std::int16_t first, std::int16_t second) {
  return _mm512_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint16_t>(first)) |
                           static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(second)) << 16));
}

[[ZYL_AVX512]] inline __m512i weighted512(const Split512& p, __m512i blueRed, __m512i green) {
  return _mm512_add_epi32(_mm512_madd_epi16(p.blueRed, blueRed), _mm512_madd_epi16(p.greenAlpha, green));
}

[[ZYL_AVX512]] inline __m512i luma16(const Split512& p, __m512i blueRed, __m512i green, __m512i offset) {
  return _mm512_srai_epi32(_mm512_add_epi32(weighted512(p, blueRed, green), offset), kBits);
}

// Both rows' luma and their chroma, 32 pixels a step; returns the pixels done.
[[ZYL_AVX512]] int rowPairAvx512(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* topLuma,
                                 std::uint8_t* bottomLuma, std::uint8_t* chroma, int width, const Weights& w) {
  const __m512i yBlueRed = weightPairs512(w.yb, w.yr), yGreen = weightPairs512(w.yg, 0);
  const __m512i yOffset = _mm512_set1_epi32(w.yOffset);
  const __m512i uBlueRed = weightPairs512(w.ub, w.ur), uGreen = weightPairs512(w.ug, 0);
  const __m512i vBlueRed = weightPairs512(w.vb, w.vr), vGreen = weightPairs512(w.vg, 0);
  const __m512i chromaOffset = _mm512_set1_epi32(kChromaOffset420);
  // After packing, 32-bit lane k*4+g holds four bytes of group g (t0 t1 b0 b1) at pixels 4k..4k+3.
  const __m512i lumaOrder = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i odds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  // Bytes of each 128-bit lane after packing: u0-3 v0-3 (twice); interleaved into u v pairs.
  const __m512i interleave = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15));
  const __m512i chromaOrder = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const Split512 t0 = split512(top + 4 * x), t1 = split512(top + 4 * x + 64);
    const Split512 b0 = split512(bottom + 4 * x), b1 = split512(bottom + 4 * x + 64);
    const __m512i topWords = _mm512_packs_epi32(luma16(t0, yBlueRed, yGreen, yOffset), luma16(t1, yBlueRed, yGreen, yOffset));
    const __m512i bottomWords = _mm512_packs_epi32(luma16(b0, yBlueRed, yGreen, yOffset), luma16(b1, yBlueRed, yGreen, yOffset));
    const __m512i lumaBytes = _mm512_permutexvar_epi32(lumaOrder, _mm512_packus_epi16(topWords, bottomWords));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(topLuma + x), _mm512_castsi512_si256(lumaBytes));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bottomLuma + x), _mm512_extracti64x4_epi64(lumaBytes, 1));

    const __m512i blueRed0 = _mm512_add_epi16(t0.blueRed, b0.blueRed), blueRed1 = _mm512_add_epi16(t1.blueRed, b1.blueRed);
    const __m512i green0 = _mm512_add_epi16(t0.greenAlpha, b0.greenAlpha),
                  green1 = _mm512_add_epi16(t1.greenAlpha, b1.greenAlpha);
    // Sums of 2×2 pixels, pairs 0..15 in order.
    const Split512 sums{_mm512_add_epi32(_mm512_permutex2var_epi32(blueRed0, evens, blueRed1),
                                         _mm512_permutex2var_epi32(blueRed0, odds, blueRed1)),
                        _mm512_add_epi32(_mm512_permutex2var_epi32(green0, evens, green1),
                                         _mm512_permutex2var_epi32(green0, odds, green1))};
    const __m512i u = _mm512_srai_epi32(_mm512_add_epi32(weighted512(sums, uBlueRed, uGreen), chromaOffset), kBits + 2);
    const __m512i v = _mm512_srai_epi32(_mm512_add_epi32(weighted512(sums, vBlueRed, vGreen), chromaOffset), kBits + 2);
    const __m512i words = _mm512_packs_epi32(u, v);
    const __m512i bytes = _mm512_shuffle_epi8(_mm512_packus_epi16(words, words), interleave);
    const __m512i ordered = _mm512_permutexvar_epi64(chromaOrder, bytes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(chroma + x), _mm512_castsi512_si256(ordered));
  }
  return x;
}

#undef ZYL_AVX512

enum class Kernel { plain, avx2, avx512 };

template <Kernel kKernel>
void nv12Picture(const BgraPicture& s, const YuvPlanes& t, const Weights& w) {
  const int pairs = s.width / 2;
  for (int y = 0; y < s.height; y += 2) {
    const std::uint8_t* top = s.pixels + static_cast<std::size_t>(y) * s.stride;
    const bool twoRows = y + 1 < s.height;
    const std::uint8_t* bottom = twoRows ? top + s.stride : top;
    std::uint8_t* topLuma = t.luma + static_cast<std::size_t>(y) * t.lumaStride;
    // A last odd row is converted twice into the same place.
    std::uint8_t* bottomLuma = twoRows ? topLuma + t.lumaStride : topLuma;
    std::uint8_t* chroma = t.chroma + static_cast<std::size_t>(y / 2) * t.chromaStride;
    int x = 0;
    if constexpr (kKernel == Kernel::avx512) x = rowPairAvx512(top, bottom, topLuma, bottomLuma, chroma, s.width, w);
    if constexpr (kKernel != Kernel::plain) x = rowPairAvx2(top, bottom, topLuma, bottomLuma, chroma, x, s.width, w);
    lumaRow(top, topLuma, x, s.width, w);
    lumaRow(bottom, bottomLuma, x, s.width, w);
    chromaRow420(top, bottom, chroma, x / 2, pairs, w);
    if (s.width % 2 != 0) chromaEdge420(top + 8 * pairs, bottom + 8 * pairs, chroma + 2 * pairs, w);
  }
}

template <bool kAvx2>
void nv24Picture(const BgraPicture& s, const YuvPlanes& t, const Weights& w) {
  for (int y = 0; y < s.height; ++y) {
    const std::uint8_t* row = s.pixels + static_cast<std::size_t>(y) * s.stride;
    std::uint8_t* luma = t.luma + static_cast<std::size_t>(y) * t.lumaStride;
    int x = 0;
    std::uint8_t* chroma = t.chroma + static_cast<std::size_t>(y) * t.chromaStride;
    if constexpr (kAvx2) x = row444Avx2(row, luma, chroma, s.width, w);
    lumaRow(row, luma, x, s.width, w);
    chromaRow444(row, chroma, x, s.width, w);
  }
}

bool hasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

bool hasAvx512() {
  static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return avx512;
}

}  // namespace

void convertToNV12(const BgraPicture& source, const YuvPlanes& target, bool fullRange) {
  if (source.width <= 0 || source.height <= 0) return;
  const Weights& w = fullRange ? kFull : kVideo;
  if (hasAvx512()) nv12Picture<Kernel::avx512>(source, target, w);
  else if (hasAvx2()) nv12Picture<Kernel::avx2>(source, target, w);
  else nv12Picture<Kernel::plain>(source, target, w);
}

void convertToNV24(const BgraPicture& source, const YuvPlanes& target, bool fullRange) {
  if (source.width <= 0 || source.height <= 0) return;
  const Weights& w = fullRange ? kFull : kVideo;
  if (hasAvx2()) nv24Picture<true>(source, target, w);
  else nv24Picture<false>(source, target, w);
}

}  // namespace zyl::platform::x11
