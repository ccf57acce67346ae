// 64 bytes per step, in two flavours: the nibble lookups of the 16-byte path
// on all four lanes of a 512-bit register (AVX-512BW), and one affine
// instruction per product (GFNI), which multiplies every byte by a constant
// of this field through its 8x8 bit matrix. Partial last steps use byte masks.
#if defined(__x86_64__)
#include <immintrin.h>

#include <array>
#include <cstring>
#include <utility>

#include "fec/impl/kernel_paths.hpp"

#define ZYL_AVX512BW __attribute__((target("avx512f,avx512bw")))
#define ZYL_GFNI __attribute__((target("avx512f,avx512bw,gfni")))
// Steps are inlined into their group so its pointers and matrices stay in registers.
#define ZYL_INLINE inline __attribute__((always_inline))

namespace zyl::fec::impl {
namespace {

constexpr std::size_t kWidth = 64;

ZYL_AVX512BW inline __m512i load(const std::uint8_t* p, bool tail, __mmask64 mask) {
  return tail ? _mm512_maskz_loadu_epi8(mask, p) : _mm512_loadu_si512(p);
}

ZYL_AVX512BW inline void store(std::uint8_t* p, __m512i value, bool tail, __mmask64 mask) {
  if (tail) {
    _mm512_mask_storeu_epi8(p, mask, value);
  } else {
    _mm512_storeu_si512(p, value);
  }
}

ZYL_AVX512BW inline __mmask64 tailMask(std::size_t bytes) {
  return bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
}

// Groups of rows are as even as possible: 82 rows with at most 12 per group
// run as seven groups of 11 or 12, not six of 12 and one of 10.
inline std::size_t groupSize(std::size_t remaining, std::size_t maxGroup) {
  if (remaining <= maxGroup) return remaining;
  const std::size_t groups = (remaining + maxGroup - 1) / maxGroup;
  return (remaining + groups - 1) / groups;
}

// --- nibble tables -------------------------------------------------------

constexpr std::size_t kMaxNibbleGroup = 8;

// The zero-masked forms of broadcast and shift: GCC 12 warns (wrongly) about
// the undefined pass-through operand of the plain forms.
ZYL_AVX512BW inline __m512i broadcast(const std::uint8_t* table) {
  return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

ZYL_AVX512BW inline __m512i highNibbles(__m512i source, __m512i nibble) {
  return _mm512_and_si512(_mm512_maskz_srli_epi64(0xFF, source, 4), nibble);
}

// C adjacent 64-byte columns per step: each table broadcast serves C
// products, which halves the table loads per byte of long shards.
template <std::size_t G, std::size_t C, bool Tail>
ZYL_AVX512BW ZYL_INLINE void nibbleStep(const RowProducts& job, std::uint8_t* const* outputs,
                                    const NibblePair* const* rows, std::size_t offset, __mmask64 mask) {
  __m512i acc[C][G];
#pragma GCC unroll 16
  for (std::size_t c = 0; c < C; ++c) {
#pragma GCC unroll 16
    for (std::size_t g = 0; g < G; ++g) {
      acc[c][g] = job.accumulate ? load(outputs[g] + offset + c * kWidth, Tail, mask) : _mm512_setzero_si512();
    }
  }
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  for (std::size_t s = 0; s < job.sourceCount; ++s) {
    __m512i lo[C], hi[C];
#pragma GCC unroll 16
    for (std::size_t c = 0; c < C; ++c) {
      const __m512i source = load(job.sources[s] + offset + c * kWidth, Tail, mask);
      lo[c] = _mm512_and_si512(source, nibble);
      hi[c] = highNibbles(source, nibble);
    }
#pragma GCC unroll 16
    for (std::size_t g = 0; g < G; ++g) {
      const __m512i low = broadcast(rows[g][s].bytes);
      const __m512i high = broadcast(rows[g][s].bytes + 16);
#pragma GCC unroll 16
      for (std::size_t c = 0; c < C; ++c) {
        acc[c][g] = _mm512_ternarylogic_epi64(acc[c][g], _mm512_shuffle_epi8(low, lo[c]),
                                              _mm512_shuffle_epi8(high, hi[c]), 0x96);
      }
    }
  }
#pragma GCC unroll 16
  for (std::size_t c = 0; c < C; ++c) {
#pragma GCC unroll 16
    for (std::size_t g = 0; g < G; ++g) store(outputs[g] + offset + c * kWidth, acc[c][g], Tail, mask);
  }
}

// Groups up to this size run two columns per step; larger ones would run
// out of registers.
constexpr std::size_t kMaxPairedNibbleGroup = 8;

template <std::size_t G>
ZYL_AVX512BW void nibbleGroup(const RowProducts& job, std::size_t firstRow, const CoefficientForms& forms) {
  const NibblePair* rows[G];
  for (std::size_t g = 0; g < G; ++g) rows[g] = forms.nibbles + (firstRow + g) * forms.stride;
  std::uint8_t* const* outputs = job.outputs + firstRow;
  std::size_t offset = 0;
  if constexpr (G <= kMaxPairedNibbleGroup) {
    for (; offset + 2 * kWidth <= job.length; offset += 2 * kWidth) {
      nibbleStep<G, 2, false>(job, outputs, rows, offset, 0);
    }
  }
  for (; offset + kWidth <= job.length; offset += kWidth) nibbleStep<G, 1, false>(job, outputs, rows, offset, 0);
  if (offset == job.length) return;
  if (!job.accumulate && job.length >= kWidth) {
    // Overwriting outputs may simply redo the last full step's bytes.
    nibbleStep<G, 1, false>(job, outputs, rows, job.length - kWidth, 0);
  } else {
    nibbleStep<G, 1, true>(job, outputs, rows, offset, tailMask(job.length - offset));
  }
}

template <std::size_t... I>
constexpr auto nibbleGroups(std::index_sequence<I...>) {
  return std::array{&nibbleGroup<I + 1>...};
}

// Small matrices (the stream's usual blocks and losses: up to 12
// coefficients, at most 4 rows) keep every coefficient's tables in
// registers for the whole block, so each step spends its shuffles on
// products only, not on broadcasting tables again.
constexpr std::size_t kMaxHeldRows = 4;
constexpr std::size_t kMaxHeldCoefficients = 12;

template <std::size_t G, std::size_t S, bool Tail>
ZYL_AVX512BW ZYL_INLINE void heldStep(const std::uint8_t* const* sources, std::uint8_t* const* outputs,
                                      const __m512i (&low)[S][G], const __m512i (&high)[S][G], bool accumulate,
                                      std::size_t offset, __mmask64 mask) {
  __m512i acc[G];
#pragma GCC unroll 16
  for (std::size_t g = 0; g < G; ++g) acc[g] = accumulate ? load(outputs[g] + offset, Tail, mask) : _mm512_setzero_si512();
  const __m512i nibble = _mm512_set1_epi8(0x0F);
#pragma GCC unroll 16
  for (std::size_t s = 0; s < S; ++s) {
    const __m512i source = load(sources[s] + offset, Tail, mask);
    const __m512i lo = _mm512_and_si512(source, nibble);
    const __m512i hi = highNibbles(source, nibble);
#pragma GCC unroll 16
    for (std::size_t g = 0; g < G; ++g) {
      acc[g] = _mm512_ternarylogic_epi64(acc[g], _mm512_shuffle_epi8(low[s][g], lo), _mm512_shuffle_epi8(high[s][g], hi),
                                         0x96);
    }
  }
#pragma GCC unroll 16
  for (std::size_t g = 0; g < G; ++g) store(outputs[g] + offset, acc[g], Tail, mask);
}

template <std::size_t G, std::size_t S>
ZYL_AVX512BW void heldGroup(const RowProducts& job, std::size_t firstRow, const CoefficientForms& forms) {
  __m512i low[S][G], high[S][G];
  const std::uint8_t* sources[S];
#pragma GCC unroll 16
  for (std::size_t s = 0; s < S; ++s) {
    sources[s] = job.sources[s];
#pragma GCC unroll 16
    for (std::size_t g = 0; g < G; ++g) {
      const NibblePair& pair = forms.nibbles[(firstRow + g) * forms.stride + s];
      low[s][g] = broadcast(pair.bytes);
      high[s][g] = broadcast(pair.bytes + 16);
    }
  }
  std::uint8_t* const* outputs = job.outputs + firstRow;
  std::size_t offset = 0;
  for (; offset + kWidth <= job.length; offset += kWidth)
    heldStep<G, S, false>(sources, outputs, low, high, job.accumulate, offset, 0);
  if (offset == job.length) return;
  if (!job.accumulate && job.length >= kWidth) {
    // Overwriting outputs may simply redo the last full step's bytes.
    heldStep<G, S, false>(sources, outputs, low, high, false, job.length - kWidth, 0);
  } else {
    heldStep<G, S, true>(sources, outputs, low, high, job.accumulate, offset, tailMask(job.length - offset));
  }
}

using GroupKernel = void (*)(const RowProducts&, std::size_t, const CoefficientForms&);

// heldGroups[G - 1][S - 1] for G * S within the budget, else none.
template <std::size_t G, std::size_t... I>
constexpr std::array<GroupKernel, kMaxHeldCoefficients> heldRow(std::index_sequence<I...>) {
  return {((I + 1) * G <= kMaxHeldCoefficients ? &heldGroup<G, ((I + 1) * G <= kMaxHeldCoefficients ? I + 1 : 1)>
                                               : nullptr)...};
}

constexpr auto kHeldGroups = std::array{heldRow<1>(std::make_index_sequence<kMaxHeldCoefficients>{}),
                                        heldRow<2>(std::make_index_sequence<kMaxHeldCoefficients>{}),
                                        heldRow<3>(std::make_index_sequence<kMaxHeldCoefficients>{}),
                                        heldRow<4>(std::make_index_sequence<kMaxHeldCoefficients>{})};
static_assert(kHeldGroups.size() == kMaxHeldRows);

// --- affine (GFNI) ---------------------------------------------------------

constexpr std::size_t kMaxAffineGroup = 8;

// The matrix broadcast to all eight lanes, held in a register. Left to
// itself clang folds the broadcast into the affine instruction's memory
// operand, and its assembler (14 at least) scales that operand's one-byte
// displacement by 1 instead of 8: the CPU then reads the matrix from eight
// times further away. The empty asm keeps the value in a register, so that
// form is never emitted.
ZYL_GFNI inline __m512i matrixInRegister(std::uint64_t matrix) {
  __m512i value = _mm512_set1_epi64(static_cast<long long>(matrix));
#if defined(__clang__)
  __asm__("" : "+v"(value));
#endif
  return value;
}

// C adjacent 64-byte columns per step: each matrix broadcast serves C
// products, which halves the matrix loads per byte on long shards.
template <std::size_t G, std::size_t C, bool Tail>
ZYL_GFNI ZYL_INLINE void affineStep(const RowProducts& job, std::uint8_t* const* outputs,
                                const std::uint64_t* const* matrices, std::size_t offset, __mmask64 mask) {
  __m512i acc[C][G];
#pragma GCC unroll 16
  for (std::size_t c = 0; c < C; ++c) {
#pragma GCC unroll 16
    for (std::size_t g = 0; g < G; ++g) {
      acc[c][g] = job.accumulate ? load(outputs[g] + offset + c * kWidth, Tail, mask) : _mm512_setzero_si512();
    }
  }
  std::size_t s = 0;
  // Two sources per step so that one three-way XOR adds both products.
  for (; s + 2 <= job.sourceCount; s += 2) {
    __m512i first[C], second[C];
#pragma GCC unroll 16
    for (std::size_t c = 0; c < C; ++c) {
      first[c] = load(job.sources[s] + offset + c * kWidth, Tail, mask);
      second[c] = load(job.sources[s + 1] + offset + c * kWidth, Tail, mask);
    }
#pragma GCC unroll 16
    for (std::size_t g = 0; g < G; ++g) {
      const __m512i m0 = matrixInRegister(matrices[g][s]);
      const __m512i m1 = matrixInRegister(matrices[g][s + 1]);
#pragma GCC unroll 16
      for (std::size_t c = 0; c < C; ++c) {
        acc[c][g] = _mm512_ternarylogic_epi64(acc[c][g], _mm512_gf2p8affine_epi64_epi8(first[c], m0, 0),
                                              _mm512_gf2p8affine_epi64_epi8(second[c], m1, 0), 0x96);
      }
    }
  }
  if (s < job.sourceCount) {
    __m512i source[C];
#pragma GCC unroll 16
    for (std::size_t c = 0; c < C; ++c) source[c] = load(job.sources[s] + offset + c * kWidth, Tail, mask);
#pragma GCC unroll 16
    for (std::size_t g = 0; g < G; ++g) {
      const __m512i m = matrixInRegister(matrices[g][s]);
#pragma GCC unroll 16
      for (std::size_t c = 0; c < C; ++c) {
        acc[c][g] = _mm512_xor_si512(acc[c][g], _mm512_gf2p8affine_epi64_epi8(source[c], m, 0));
      }
    }
  }
#pragma GCC unroll 16
  for (std::size_t c = 0; c < C; ++c) {
#pragma GCC unroll 16
    for (std::size_t g = 0; g < G; ++g) store(outputs[g] + offset + c * kWidth, acc[c][g], Tail, mask);
  }
}

template <std::size_t G>
ZYL_GFNI void affineGroup(const RowProducts& job, std::size_t firstRow, const CoefficientForms& forms) {
  const std::uint64_t* matrices[G];
  for (std::size_t g = 0; g < G; ++g) matrices[g] = forms.affine + (firstRow + g) * forms.stride;
  std::uint8_t* const* outputs = job.outputs + firstRow;
  std::size_t offset = 0;
  for (; offset + 2 * kWidth <= job.length; offset += 2 * kWidth) {
    affineStep<G, 2, false>(job, outputs, matrices, offset, 0);
  }
  if (offset + kWidth <= job.length) {
    affineStep<G, 1, false>(job, outputs, matrices, offset, 0);
    offset += kWidth;
  }
  if (offset == job.length) return;
  if (!job.accumulate && job.length >= kWidth) {
    // Overwriting outputs may simply redo the last full step's bytes.
    affineStep<G, 1, false>(job, outputs, matrices, job.length - kWidth, 0);
  } else {
    affineStep<G, 1, true>(job, outputs, matrices, offset, tailMask(job.length - offset));
  }
}

template <std::size_t... I>
constexpr auto affineGroups(std::index_sequence<I...>) {
  return std::array{&affineGroup<I + 1>...};
}

}  // namespace

// dst ^= the product of src, on `mask`'s lanes only when Tail.
template <bool Tail>
ZYL_AVX512BW inline void nibbleMulXor(std::uint8_t* dst, const std::uint8_t* src, __m512i low, __m512i high,
                                      __mmask64 mask) {
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  const __m512i source = load(src, Tail, mask);
  const __m512i productLow = _mm512_shuffle_epi8(low, _mm512_and_si512(source, nibble));
  const __m512i productHigh = _mm512_shuffle_epi8(high, highNibbles(source, nibble));
  store(dst, _mm512_ternarylogic_epi64(load(dst, Tail, mask), productLow, productHigh, 0x96), Tail, mask);
}

ZYL_AVX512BW void mulXorAvx512bw(std::uint8_t* dst, const std::uint8_t* src, std::size_t length,
                                 const NibblePair& tables) {
  const __m512i low = broadcast(tables.bytes);
  const __m512i high = broadcast(tables.bytes + 16);
  std::size_t i = 0;
  for (; i + 2 * kWidth <= length; i += 2 * kWidth) {
    nibbleMulXor<false>(dst + i, src + i, low, high, 0);
    nibbleMulXor<false>(dst + i + kWidth, src + i + kWidth, low, high, 0);
  }
  if (i + kWidth <= length) {
    nibbleMulXor<false>(dst + i, src + i, low, high, 0);
    i += kWidth;
  }
  if (i < length) nibbleMulXor<true>(dst + i, src + i, low, high, tailMask(length - i));
}

ZYL_AVX512BW void mulAddRowsAvx512bw(const RowProducts& job, const CoefficientForms& forms) {
  if (job.rowCount <= kMaxHeldRows && job.sourceCount >= 1 &&
      job.rowCount * job.sourceCount <= kMaxHeldCoefficients) {
    return kHeldGroups[job.rowCount - 1][job.sourceCount - 1](job, 0, forms);
  }
  static constexpr auto groups = nibbleGroups(std::make_index_sequence<kMaxNibbleGroup>{});
  for (std::size_t row = 0; row < job.rowCount;) {
    const std::size_t size = groupSize(job.rowCount - row, kMaxNibbleGroup);
    groups[size - 1](job, row, forms);
    row += size;
  }
}

ZYL_GFNI void mulXorGfni(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint64_t affine) {
  const __m512i matrix = matrixInRegister(affine);
  std::size_t i = 0;
  for (; i + kWidth <= length; i += kWidth) {
    const __m512i product = _mm512_gf2p8affine_epi64_epi8(_mm512_loadu_si512(src + i), matrix, 0);
    _mm512_storeu_si512(dst + i, _mm512_xor_si512(_mm512_loadu_si512(dst + i), product));
  }
  if (i < length) {
    const __mmask64 mask = tailMask(length - i);
    const __m512i product = _mm512_gf2p8affine_epi64_epi8(_mm512_maskz_loadu_epi8(mask, src + i), matrix, 0);
    _mm512_mask_storeu_epi8(dst + i, mask, _mm512_xor_si512(_mm512_maskz_loadu_epi8(mask, dst + i), product));
  }
}

ZYL_GFNI void mulAddRowsGfni(const RowProducts& job, const CoefficientForms& forms) {
  static constexpr auto groups = affineGroups(std::make_index_sequence<kMaxAffineGroup>{});
  for (std::size_t row = 0; row < job.rowCount;) {
    const std::size_t size = groupSize(job.rowCount - row, kMaxAffineGroup);
    groups[size - 1](job, row, forms);
    row += size;
  }
}

}  // namespace zyl::fec::impl
#endif
