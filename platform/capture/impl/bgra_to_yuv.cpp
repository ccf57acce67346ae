#include "platform/capture/impl/bgra_to_yuv.hpp"

#include <immintrin.h>

#include <algorithm>
#include <stdexcept>

namespace zyl::platform::x11 {
namespace {

// Luma: 8-bit weights (1/256) on the pixels less 128, so that one unsigned
// by signed byte multiply-add covers two channels and the pixel's sum fits
// 16 bits. The weights are rounded so that, with the offset that carries
// the rounding half and the weights' remainder at mid-grey, every BGRA
// value lands within one level of the exact formula (checked over all of
// them): at most 0.81 levels off in video range, 0.99 in full range.
struct LumaWeights {
  std::uint8_t b, g, r;
  std::uint16_t offset;  // added to the signed sum, modulo 2^16
};
constexpr LumaWeights kLumaVideo{16, 157, 47, 32366};
constexpr LumaWeights kLumaFull{18, 183, 54, 32895};

// Chroma: weights with 15 fractional bits on the pixel values (4:4:4) or on
// sums of 2×2 pixels (4:2:0, two more bits); offsets hold the rounding half.
constexpr int kBits = 15;

struct ChromaWeights {
  std::int16_t ub, ug, ur, vb, vg, vr;
};

constexpr std::int16_t fixed(double value) {
  return static_cast<std::int16_t>(value * (1 << kBits) + (value < 0 ? -0.5 : 0.5));
}

constexpr ChromaWeights chromaWeightsFor(bool fullRange) {
  constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
  const double cs = fullRange ? 1.0 : 224.0 / 255.0;
  const double cb = cs / (2 * (1 - kb));
  const double cr = cs / (2 * (1 - kr));
  return {fixed(cb * (1 - kb)), fixed(-cb * kg), fixed(-cb * kr), fixed(-cr * kb), fixed(-cr * kg), fixed(cr * (1 - kr))};
}

struct Weights {
  LumaWeights luma;
  ChromaWeights chroma;
};

constexpr Weights kFull{kLumaFull, chromaWeightsFor(true)};
constexpr Weights kVideo{kLumaVideo, chromaWeightsFor(false)};
constexpr std::int32_t kChromaOffset = (128 << kBits) + (1 << (kBits - 1));
constexpr std::int32_t kChromaOffset420 = (128 << (kBits + 2)) + (1 << (kBits + 1));

inline std::uint8_t clampByte(std::int32_t value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

inline std::uint8_t lumaOf(const std::uint8_t* p, const LumaWeights& w) {
  const int sum = w.b * (p[0] - 128) + w.g * (p[1] - 128) + w.r * (p[2] - 128);
  return static_cast<std::uint8_t>((sum + w.offset) >> 8);
}

void lumaRow(const std::uint8_t* source, std::uint8_t* luma, int from, int width, const LumaWeights& w) {
  for (int x = from; x < width; ++x) luma[x] = lumaOf(source + 4 * x, w);
}

void chromaRow420(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* chroma, int from, int pairs,
                  const ChromaWeights& w) {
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

void chromaRow444(const std::uint8_t* source, std::uint8_t* chroma, int from, int width, const ChromaWeights& w) {
  for (int x = from; x < width; ++x) {
    const std::uint8_t* p = source + 4 * x;
    chroma[2 * x] = clampByte((w.ub * p[0] + w.ug * p[1] + w.ur * p[2] + kChromaOffset) >> kBits);
    chroma[2 * x + 1] = clampByte((w.vb * p[0] + w.vg * p[1] + w.vr * p[2] + kChromaOffset) >> kBits);
  }
}

// The odd last column's chroma: its pixel stands for both of the pair.
void chromaEdge420(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* chroma, const ChromaWeights& w) {
  const std::uint8_t pair[2][8] = {{top[0], top[1], top[2], top[3], top[0], top[1], top[2], top[3]},
                                   {bottom[0], bottom[1], bottom[2], bottom[3], bottom[0], bottom[1], bottom[2],
                                    bottom[3]}};
  chromaRow420(pair[0], pair[1], chroma, 0, 1, w);
}

// The vector paths share their byte patterns.
inline std::int32_t bytesOf(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b0) | static_cast<std::uint32_t>(b1) << 8 |
                                   static_cast<std::uint32_t>(b2) << 16 | static_cast<std::uint32_t>(b3) << 24);
}
inline std::int64_t wordsOf(std::int16_t w0, std::int16_t w1, std::int16_t w2, std::int16_t w3) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint16_t>(w0)) |
                                   static_cast<std::uint64_t>(static_cast<std::uint16_t>(w1)) << 16 |
                                   static_cast<std::uint64_t>(static_cast<std::uint16_t>(w2)) << 32 |
                                   static_cast<std::uint64_t>(static_cast<std::uint16_t>(w3)) << 48);
}

// --- AVX2. Luma: one unsigned-by-signed multiply-add of the weights with
// the pixels less 128 gives each pixel's [B G] and [R A] sums in two words;
// a word multiply-add with ones joins them, and packing brings them back to
// words. 4:2:0 chroma: a byte shuffle puts each channel of two neighbouring
// pixels side by side and a multiply-add with ones sums them; the two rows'
// sums are added, each block's words [B G R A] are laid out as [B G B G] and
// [R A R A], and two word multiply-adds give Cb and Cr of each 2×2 block in
// neighbouring lanes. No horizontal add: on these cores it costs several
// times a multiply-add. Packing with saturation is the clamp.

#define ZYL_AVX2 gnu::target("avx2")

struct AvxLuma {
  __m256i weights, offset, flip, ones;
};

[[ZYL_AVX2]] inline AvxLuma avxLuma(const LumaWeights& w) {
  return {_mm256_set1_epi32(bytesOf(w.b, w.g, w.r, 0)), _mm256_set1_epi16(static_cast<std::int16_t>(w.offset)),
          _mm256_set1_epi8(static_cast<char>(0x80)), _mm256_set1_epi16(1)};
}

// The luma words of 16 pixels, in the order 0-3 8-11 | 4-7 12-15. A pixel's
// signed sum stays within ±32,640, so packing it back to a word is exact.
[[ZYL_AVX2]] inline __m256i luma16(__m256i first, __m256i second, const AvxLuma& w) {
  const __m256i a = _mm256_madd_epi16(_mm256_maddubs_epi16(w.weights, _mm256_xor_si256(first, w.flip)), w.ones);
  const __m256i b = _mm256_madd_epi16(_mm256_maddubs_epi16(w.weights, _mm256_xor_si256(second, w.flip)), w.ones);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_packs_epi32(a, b), w.offset), 8);
}

[[ZYL_AVX2]] inline __m256i load256(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// 4:4:4 chroma: each pixel's bytes split into the words [B, R] (even bytes)
// and [G, A] (odd bytes); one 16-bit multiply-add of each with its weights
// gives the pixel's sum in a 32-bit lane, in pixel order.
[[ZYL_AVX2]] inline __m256i weightPairs(std::int16_t first, std::int16_t second) {
  return _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint16_t>(first)) |
                           static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(second)) << 16));
}

struct SplitPixels {
  __m256i blueRed;
  __m256i greenAlpha;
};

[[ZYL_AVX2]] inline SplitPixels split(__m256i bytes) {
  return {_mm256_and_si256(bytes, _mm256_set1_epi16(0x00ff)), _mm256_srli_epi16(bytes, 8)};
}

[[ZYL_AVX2]] inline __m256i chroma8(const SplitPixels& p, __m256i blueRed, __m256i green, __m256i offset) {
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(p.blueRed, blueRed), _mm256_madd_epi16(p.greenAlpha, green));
  return _mm256_srai_epi32(_mm256_add_epi32(sum, offset), kBits);
}

// Cb and Cr of each pixel, interleaved: 16 pixels (32 bytes) a step.
[[ZYL_AVX2]] inline void storeChroma16(std::uint8_t* out, __m256i first, __m256i second, const ChromaWeights& w) {
  const __m256i uBlueRed = weightPairs(w.ub, w.ur), uGreen = weightPairs(w.ug, 0);
  const __m256i vBlueRed = weightPairs(w.vb, w.vr), vGreen = weightPairs(w.vg, 0);
  const __m256i offset = _mm256_set1_epi32(kChromaOffset);
  const SplitPixels p0 = split(first), p1 = split(second);
  const __m256i u0 = chroma8(p0, uBlueRed, uGreen, offset), v0 = chroma8(p0, vBlueRed, vGreen, offset);
  const __m256i u1 = chroma8(p1, uBlueRed, uGreen, offset), v1 = chroma8(p1, vBlueRed, vGreen, offset);
  // Words per 128-bit lane: u v pairs of pixels 0 1 | 4 5, 2 3 | 6 7 for each group of eight.
  const __m256i a = _mm256_packs_epi32(_mm256_unpacklo_epi32(u0, v0), _mm256_unpackhi_epi32(u0, v0));
  const __m256i b = _mm256_packs_epi32(_mm256_unpacklo_epi32(u1, v1), _mm256_unpackhi_epi32(u1, v1));
  // Bytes per lane: pixels 0-3 of the first group, then of the second | 4-7 likewise.
  const __m256i bytes = _mm256_packus_epi16(a, b);
  const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), ordered);
}

// One row's luma and its full-resolution chroma, 16 pixels a step; returns the pixels done.
[[ZYL_AVX2]] int row444Avx2(const std::uint8_t* source, std::uint8_t* luma, std::uint8_t* chroma, int width,
                            const Weights& w) {
  const AvxLuma lumaWeights = avxLuma(w.luma);
  const __m256i lumaOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m256i first = load256(source + 4 * x), second = load256(source + 4 * x + 32);
    const __m256i words = luma16(first, second, lumaWeights);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), lumaOrder);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + x), _mm256_castsi256_si128(bytes));
    storeChroma16(chroma + 2 * x, first, second, w.chroma);
  }
  return x;
}

// Each channel of two neighbouring pixels summed, in words [B G R A] per
// pair: `pairUp` puts the pair's bytes of one channel side by side.
[[ZYL_AVX2]] inline __m256i pairSums256(__m256i pixels, __m256i pairUp, __m256i ones) {
  return _mm256_maddubs_epi16(_mm256_shuffle_epi8(pixels, pairUp), ones);
}

struct AvxChroma {
  __m256i blueGreen, redAlpha, blueGreenWeights, redWeights, offset;
};

// Cb and Cr of four 2×2 blocks from their sums: [u0 v0 u1 v1 | u2 v2 u3 v3].
[[ZYL_AVX2]] inline __m256i chroma4(__m256i sums, const AvxChroma& c) {
  const __m256i uv = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(sums, c.blueGreen), c.blueGreenWeights),
                                      _mm256_madd_epi16(_mm256_shuffle_epi8(sums, c.redAlpha), c.redWeights));
  return _mm256_srai_epi32(_mm256_add_epi32(uv, c.offset), kBits + 2);
}

[[ZYL_AVX2]] inline void store16(std::uint8_t* out, __m128i value) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), value);
}

// Both rows' luma and their chroma, 16 pixels a step; returns the pixels done.
[[ZYL_AVX2]] int rowPairAvx2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* topLuma,
                             std::uint8_t* bottomLuma, std::uint8_t* chroma, int from, int width, const Weights& w,
                             std::size_t ahead) {
  const AvxLuma lumaWeights = avxLuma(w.luma);
  const __m256i lumaOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const __m256i pairUp = _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15));
  const __m256i ones = _mm256_set1_epi8(1);
  // Each block's words [B G R A] as [B G B G] and [R A R A].
  const AvxChroma chromaWeights{
      _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 1, 2, 3, 0, 1, 2, 3, 8, 9, 10, 11, 8, 9, 10, 11)),
      _mm256_broadcastsi128_si256(_mm_setr_epi8(4, 5, 6, 7, 4, 5, 6, 7, 12, 13, 14, 15, 12, 13, 14, 15)),
      _mm256_set1_epi64x(wordsOf(w.chroma.ub, w.chroma.ug, w.chroma.vb, w.chroma.vg)),
      _mm256_set1_epi64x(wordsOf(w.chroma.ur, 0, w.chroma.vr, 0)), _mm256_set1_epi32(kChromaOffset420)};
  // After packing: [u0 v0 u1 v1] [u4 v4 u5 v5] in the first lane, [u2 v2 u3 v3] [u6 v6 u7 v7] in the second.
  const __m256i chromaOrder = _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0);
  int x = from;
  for (; x + 16 <= width; x += 16) {
    if (ahead != 0) {
      _mm_prefetch(reinterpret_cast<const char*>(top + ahead + 4 * x), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(bottom + ahead + 4 * x), _MM_HINT_T0);
    }
    const __m256i t0 = load256(top + 4 * x), t1 = load256(top + 4 * x + 32);
    const __m256i b0 = load256(bottom + 4 * x), b1 = load256(bottom + 4 * x + 32);

    // Both rows' luma in one register: top 0-15, then bottom 0-15.
    const __m256i lumaBytes = _mm256_permutevar8x32_epi32(
        _mm256_packus_epi16(luma16(t0, t1, lumaWeights), luma16(b0, b1, lumaWeights)), lumaOrder);
    store16(topLuma + x, _mm256_castsi256_si128(lumaBytes));
    store16(bottomLuma + x, _mm256_extracti128_si256(lumaBytes, 1));

    // [B G R A] sums of each 2×2 block in words: blocks 0-3, then 4-7.
    const __m256i sums0 = _mm256_add_epi16(pairSums256(t0, pairUp, ones), pairSums256(b0, pairUp, ones));
    const __m256i sums1 = _mm256_add_epi16(pairSums256(t1, pairUp, ones), pairSums256(b1, pairUp, ones));
    const __m256i words = _mm256_packs_epi32(chroma4(sums0, chromaWeights), chroma4(sums1, chromaWeights));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), chromaOrder);
    store16(chroma + x, _mm256_castsi256_si128(bytes));
  }
  return x;
}

// --- AVX-512BW: the same arithmetic on 32 pixels of each row a step. There
// is no 512-bit horizontal add: a multiply-add with ones joins each pixel's
// two luma words, and Cb and Cr come from each block's [B G B G] and
// [R A R A] words, laid out by a word shuffle, into neighbouring lanes.

#define ZYL_AVX512 gnu::target("avx512f,avx512bw")

// GCC 12 takes the undefined pass-through operand of the unmasked 512-bit
// forms for an uninitialised variable once they are inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

struct Luma512 {
  __m512i weights, offset, flip, ones;
};

// The luma words of 32 pixels: per 128-bit lane k, pixels 4k..4k+3 of the
// first register, then of the second.
[[ZYL_AVX512]] inline __m512i luma32(__m512i first, __m512i second, const Luma512& w) {
  const __m512i a = _mm512_madd_epi16(_mm512_maddubs_epi16(w.weights, _mm512_xor_si512(first, w.flip)), w.ones);
  const __m512i b = _mm512_madd_epi16(_mm512_maddubs_epi16(w.weights, _mm512_xor_si512(second, w.flip)), w.ones);
  return _mm512_srli_epi16(_mm512_add_epi16(_mm512_packs_epi32(a, b), w.offset), 8);
}

[[ZYL_AVX512]] inline __m512i pairSums512(__m512i pixels, __m512i pairUp, __m512i ones) {
  return _mm512_maddubs_epi16(_mm512_shuffle_epi8(pixels, pairUp), ones);
}

struct Chroma512 {
  __m512i blueGreen, redAlpha, blueGreenWeights, redWeights, offset;
};

// Cb and Cr of eight 2×2 blocks from their sums, [u v] in each block's lanes.
[[ZYL_AVX512]] inline __m512i chroma8(__m512i sums, const Chroma512& c) {
  const __m512i uv = _mm512_add_epi32(_mm512_madd_epi16(_mm512_shuffle_epi8(sums, c.blueGreen), c.blueGreenWeights),
                                      _mm512_madd_epi16(_mm512_shuffle_epi8(sums, c.redAlpha), c.redWeights));
  return _mm512_srai_epi32(_mm512_add_epi32(uv, c.offset), kBits + 2);
}

[[ZYL_AVX512]] inline void store32(std::uint8_t* out, __m256i value) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), value);
}

// Both rows' luma and their chroma, 32 pixels a step; returns the pixels done.
[[ZYL_AVX512]] int rowPairAvx512(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* topLuma,
                                 std::uint8_t* bottomLuma, std::uint8_t* chromaRow, int width, const Weights& w,
                                 std::size_t ahead) {
  const Luma512 luma{_mm512_set1_epi32(bytesOf(w.luma.b, w.luma.g, w.luma.r, 0)),
                     _mm512_set1_epi16(static_cast<std::int16_t>(w.luma.offset)),
                     _mm512_set1_epi8(static_cast<char>(0x80)), _mm512_set1_epi16(1)};
  const __m512i byteOnes = _mm512_set1_epi8(1);
  // After packing, 32-bit lane k*4+g holds four bytes of group g (t0 t1 b0 b1) at pixels 4k..4k+3.
  const __m512i lumaOrder = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m512i pairUp = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15));
  // Each block's words [B G R A] as [B G B G] and [R A R A].
  const Chroma512 chroma{
      _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, 3, 0, 1, 2, 3, 8, 9, 10, 11, 8, 9, 10, 11)),
      _mm512_broadcast_i32x4(_mm_setr_epi8(4, 5, 6, 7, 4, 5, 6, 7, 12, 13, 14, 15, 12, 13, 14, 15)),
      _mm512_set1_epi64(wordsOf(w.chroma.ub, w.chroma.ug, w.chroma.vb, w.chroma.vg)),
      _mm512_set1_epi64(wordsOf(w.chroma.ur, 0, w.chroma.vr, 0)), _mm512_set1_epi32(kChromaOffset420)};
  // After packing, lane k holds blocks 2k, 2k+1 in its first four bytes and 8+2k, 9+2k in the next.
  const __m512i chromaOrder = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 0, 0, 0, 0, 0, 0, 0, 0);
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    if (ahead != 0) {
      const char* nextTop = reinterpret_cast<const char*>(top + ahead + 4 * x);
      const char* nextBottom = reinterpret_cast<const char*>(bottom + ahead + 4 * x);
      _mm_prefetch(nextTop, _MM_HINT_T0);
      _mm_prefetch(nextTop + 64, _MM_HINT_T0);
      _mm_prefetch(nextBottom, _MM_HINT_T0);
      _mm_prefetch(nextBottom + 64, _MM_HINT_T0);
    }
    const __m512i t0 = _mm512_loadu_si512(top + 4 * x), t1 = _mm512_loadu_si512(top + 4 * x + 64);
    const __m512i b0 = _mm512_loadu_si512(bottom + 4 * x), b1 = _mm512_loadu_si512(bottom + 4 * x + 64);

    const __m512i lumaBytes = _mm512_permutexvar_epi32(
        lumaOrder, _mm512_packus_epi16(luma32(t0, t1, luma), luma32(b0, b1, luma)));
    store32(topLuma + x, _mm512_castsi512_si256(lumaBytes));
    store32(bottomLuma + x, _mm512_extracti64x4_epi64(lumaBytes, 1));

    // [B G R A] sums of each 2×2 block in words: blocks 0-7, then 8-15.
    const __m512i sums0 = _mm512_add_epi16(pairSums512(t0, pairUp, byteOnes), pairSums512(b0, pairUp, byteOnes));
    const __m512i sums1 = _mm512_add_epi16(pairSums512(t1, pairUp, byteOnes), pairSums512(b1, pairUp, byteOnes));
    const __m512i words = _mm512_packs_epi32(chroma8(sums0, chroma), chroma8(sums1, chroma));
    const __m512i bytes = _mm512_permutexvar_epi32(chromaOrder, _mm512_packus_epi16(words, words));
    store32(chromaRow + x, _mm512_castsi512_si256(bytes));
  }
  return x;
}

#pragma GCC diagnostic pop
#undef ZYL_AVX512
#undef ZYL_AVX2

template <ConversionPath kPath>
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
    // The next pair of rows is read from memory while this one converts: a
    // large picture does not fit the caches, and the hardware prefetcher
    // alone leaves the vector paths waiting on memory (half their speed at
    // 3840×2160).
    const std::size_t ahead = y + 3 < s.height ? 2 * s.stride : 0;
    int x = 0;
    if constexpr (kPath == ConversionPath::avx512bw)
      x = rowPairAvx512(top, bottom, topLuma, bottomLuma, chroma, s.width, w, ahead);
    if constexpr (kPath != ConversionPath::scalar)
      x = rowPairAvx2(top, bottom, topLuma, bottomLuma, chroma, x, s.width, w, ahead);
    lumaRow(top, topLuma, x, s.width, w.luma);
    lumaRow(bottom, bottomLuma, x, s.width, w.luma);
    chromaRow420(top, bottom, chroma, x / 2, pairs, w.chroma);
    if (s.width % 2 != 0) chromaEdge420(top + 8 * pairs, bottom + 8 * pairs, chroma + 2 * pairs, w.chroma);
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
    lumaRow(row, luma, x, s.width, w.luma);
    chromaRow444(row, chroma, x, s.width, w.chroma);
  }
}

bool cpuHas(ConversionPath path) {
  switch (path) {
    case ConversionPath::scalar: return true;
    case ConversionPath::avx2: return __builtin_cpu_supports("avx2");
    case ConversionPath::avx512bw: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  }
  return false;
}

ConversionPath chosenPath() {
  static const ConversionPath chosen = availableConversionPaths().back();
  return chosen;
}

void requireAvailable(ConversionPath path) {
  if (!cpuHas(path)) throw std::invalid_argument("Conversion path not available on this CPU");
}

}  // namespace

std::string_view conversionPathName(ConversionPath path) {
  switch (path) {
    case ConversionPath::scalar: return "scalar";
    case ConversionPath::avx2: return "avx2";
    case ConversionPath::avx512bw: return "avx512bw";
  }
  return "unknown";
}

std::vector<ConversionPath> availableConversionPaths() {
  std::vector<ConversionPath> paths;
  for (const ConversionPath path : {ConversionPath::scalar, ConversionPath::avx2, ConversionPath::avx512bw})
    if (cpuHas(path)) paths.push_back(path);
  return paths;
}

void convertToNV12With(ConversionPath path, const BgraPicture& source, const YuvPlanes& target, bool fullRange) {
  requireAvailable(path);
  if (source.width <= 0 || source.height <= 0) return;
  const Weights& w = fullRange ? kFull : kVideo;
  switch (path) {
    case ConversionPath::scalar: return nv12Picture<ConversionPath::scalar>(source, target, w);
    case ConversionPath::avx2: return nv12Picture<ConversionPath::avx2>(source, target, w);
    case ConversionPath::avx512bw: return nv12Picture<ConversionPath::avx512bw>(source, target, w);
  }
}

void convertToNV24With(ConversionPath path, const BgraPicture& source, const YuvPlanes& target, bool fullRange) {
  requireAvailable(path);
  if (source.width <= 0 || source.height <= 0) return;
  const Weights& w = fullRange ? kFull : kVideo;
  if (path == ConversionPath::scalar) nv24Picture<false>(source, target, w);
  else nv24Picture<true>(source, target, w);
}

void convertToNV12(const BgraPicture& source, const YuvPlanes& target, bool fullRange) {
  convertToNV12With(chosenPath(), source, target, fullRange);
}

void convertToNV24(const BgraPicture& source, const YuvPlanes& target, bool fullRange) {
  convertToNV24With(chosenPath(), source, target, fullRange);
}

}  // namespace zyl::platform::x11
