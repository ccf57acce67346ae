// 32 bytes per step: the nibble lookups of the 16-byte path on both halves of
// a 256-bit register, the coefficient's tables broadcast to each half. A row
// kernel's partial last step reruns the last full step's place with the lanes
// already done masked off; the single multiply-accumulate loads its last full
// and its partial step together instead. Only blocks shorter than one step go
// through a padded copy.
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

#include "fec/impl/kernel_paths.hpp"

#define ZYL_AVX2 __attribute__((target("avx2")))

namespace zyl::fec::impl {
namespace {

constexpr std::size_t kWidth = 32;
constexpr std::size_t kMaxGroup = 6;
// Groups up to this size run two steps per pass over the sources; larger
// ones would run out of registers.
constexpr std::size_t kMaxPairedGroup = 4;

ZYL_AVX2 inline __m256i load(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
ZYL_AVX2 inline void store(std::uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

ZYL_AVX2 inline __m256i broadcast(const std::uint8_t* table) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

struct Tables {
  __m256i low;
  __m256i high;
};

ZYL_AVX2 inline Tables tablesOf(const NibblePair& pair) { return {broadcast(pair.bytes), broadcast(pair.bytes + 16)}; }

ZYL_AVX2 inline __m256i product(__m256i source, const Tables& tables) {
  const __m256i mask = _mm256_set1_epi8(0x0F);
  const __m256i lo = _mm256_and_si256(source, mask);
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi64(source, 4), mask);
  return _mm256_xor_si256(_mm256_shuffle_epi8(tables.low, lo), _mm256_shuffle_epi8(tables.high, hi));
}

// One step of G rows at `offset`; with Masked, only the lanes of `lanes` change.
template <std::size_t G, bool Masked>
ZYL_AVX2 inline void step(const std::uint8_t* const* sources, std::size_t sourceCount, std::uint8_t* const* outputs,
                          const NibblePair* const* rows, std::size_t offset, bool accumulate, __m256i lanes) {
  __m256i sum[G];
#pragma GCC unroll 8
  for (std::size_t g = 0; g < G; ++g) sum[g] = _mm256_setzero_si256();
  const __m256i mask = _mm256_set1_epi8(0x0F);
  for (std::size_t s = 0; s < sourceCount; ++s) {
    const __m256i source = load(sources[s] + offset);
    const __m256i lo = _mm256_and_si256(source, mask);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi64(source, 4), mask);
#pragma GCC unroll 8
    for (std::size_t g = 0; g < G; ++g) {
      sum[g] = _mm256_xor_si256(sum[g], _mm256_xor_si256(_mm256_shuffle_epi8(broadcast(rows[g][s].bytes), lo),
                                                         _mm256_shuffle_epi8(broadcast(rows[g][s].bytes + 16), hi)));
    }
  }
#pragma GCC unroll 8
  for (std::size_t g = 0; g < G; ++g) {
    if constexpr (Masked) sum[g] = _mm256_and_si256(sum[g], lanes);
    store(outputs[g] + offset, accumulate || Masked ? _mm256_xor_si256(load(outputs[g] + offset), sum[g]) : sum[g]);
  }
}

// Two neighbouring steps of G rows at `offset`: each source's pointer and
// each coefficient's tables read once for both.
template <std::size_t G>
ZYL_AVX2 inline void stepPair(const std::uint8_t* const* sources, std::size_t sourceCount,
                              std::uint8_t* const* outputs, const NibblePair* const* rows, std::size_t offset,
                              bool accumulate) {
  __m256i sum[2][G];
#pragma GCC unroll 8
  for (std::size_t g = 0; g < G; ++g) sum[0][g] = sum[1][g] = _mm256_setzero_si256();
  const __m256i mask = _mm256_set1_epi8(0x0F);
  for (std::size_t s = 0; s < sourceCount; ++s) {
    const std::uint8_t* source = sources[s] + offset;
    const __m256i first = load(source);
    const __m256i second = load(source + kWidth);
    const __m256i lo0 = _mm256_and_si256(first, mask);
    const __m256i hi0 = _mm256_and_si256(_mm256_srli_epi64(first, 4), mask);
    const __m256i lo1 = _mm256_and_si256(second, mask);
    const __m256i hi1 = _mm256_and_si256(_mm256_srli_epi64(second, 4), mask);
#pragma GCC unroll 8
    for (std::size_t g = 0; g < G; ++g) {
      const Tables tables = tablesOf(rows[g][s]);
      sum[0][g] = _mm256_xor_si256(sum[0][g], _mm256_xor_si256(_mm256_shuffle_epi8(tables.low, lo0),
                                                               _mm256_shuffle_epi8(tables.high, hi0)));
      sum[1][g] = _mm256_xor_si256(sum[1][g], _mm256_xor_si256(_mm256_shuffle_epi8(tables.low, lo1),
                                                               _mm256_shuffle_epi8(tables.high, hi1)));
    }
  }
#pragma GCC unroll 8
  for (std::size_t g = 0; g < G; ++g) {
#pragma GCC unroll 2
    for (std::size_t half = 0; half < 2; ++half) {
      std::uint8_t* output = outputs[g] + offset + half * kWidth;
      store(output, accumulate ? _mm256_xor_si256(load(output), sum[half][g]) : sum[half][g]);
    }
  }
}

template <std::size_t G>
ZYL_AVX2 void group(const RowProducts& job, std::size_t firstRow, const CoefficientForms& forms) {
  const NibblePair* rows[G];
  for (std::size_t g = 0; g < G; ++g) rows[g] = forms.nibbles + (firstRow + g) * forms.stride;
  std::uint8_t* const* outputs = job.outputs + firstRow;
  const __m256i all = _mm256_set1_epi8(-1);
  if (job.length < kWidth) {
    // Shorter than one step: padded copies.
    alignas(32) std::uint8_t sourceCopies[kMaxSourcesPerPass][kWidth] = {};
    alignas(32) std::uint8_t outputCopies[G][kWidth] = {};
    const std::uint8_t* sources[kMaxSourcesPerPass];
    std::uint8_t* copies[G];
    for (std::size_t s = 0; s < job.sourceCount; ++s) {
      std::memcpy(sourceCopies[s], job.sources[s], job.length);
      sources[s] = sourceCopies[s];
    }
    for (std::size_t g = 0; g < G; ++g) {
      if (job.accumulate) std::memcpy(outputCopies[g], outputs[g], job.length);
      copies[g] = outputCopies[g];
    }
    step<G, false>(sources, job.sourceCount, copies, rows, 0, job.accumulate, all);
    for (std::size_t g = 0; g < G; ++g) std::memcpy(outputs[g], outputCopies[g], job.length);
    return;
  }
  // The job's fields in locals: the outputs' stores could alias it, and the
  // steps would read it again each time.
  const std::uint8_t* const* sources = job.sources;
  const std::size_t count = job.sourceCount, length = job.length;
  const bool accumulate = job.accumulate;
  std::size_t offset = 0;
  if constexpr (G <= kMaxPairedGroup) {
    for (; offset + 2 * kWidth <= length; offset += 2 * kWidth) {
      stepPair<G>(sources, count, outputs, rows, offset, accumulate);
    }
  }
  for (; offset + kWidth <= length; offset += kWidth) step<G, false>(sources, count, outputs, rows, offset, accumulate, all);
  const std::size_t rest = length - offset;
  if (rest == 0) return;
  const std::size_t last = length - kWidth;
  if (accumulate) {
    step<G, true>(sources, count, outputs, rows, last, true, load(lastLanes(kWidth, rest)));
  } else {
    step<G, false>(sources, count, outputs, rows, last, false, all);  // rewrites equal bytes
  }
}

// Shorter than one step: on padded copies. Apart, and taking the coefficient's
// tables unloaded, so that the long path keeps a plain stack frame.
ZYL_AVX2 __attribute__((noinline)) void mulXorShort(std::uint8_t* dst, const std::uint8_t* src,
                                                        std::size_t length, const NibblePair& pair) {
  alignas(32) std::uint8_t source[kWidth] = {};
  alignas(32) std::uint8_t target[kWidth] = {};
  std::memcpy(source, src, length);
  std::memcpy(target, dst, length);
  store(target, _mm256_xor_si256(load(target), product(load(source), tablesOf(pair))));
  std::memcpy(dst, target, length);
}

// One row of up to this many sources (the usual single loss of a small
// block) keeps every coefficient's tables in registers for the whole block.
constexpr std::size_t kMaxHeldSources = 5;

template <std::size_t S>
ZYL_AVX2 void heldRow(const RowProducts& job, std::size_t firstRow, const CoefficientForms& forms) {
  Tables tables[S];
  const std::uint8_t* sources[S];
#pragma GCC unroll 8
  for (std::size_t s = 0; s < S; ++s) {
    tables[s] = tablesOf(forms.nibbles[firstRow * forms.stride + s]);
    sources[s] = job.sources[s];
  }
  std::uint8_t* output = job.outputs[firstRow];
  const std::size_t length = job.length;
  const bool accumulate = job.accumulate;
  const auto sumAt = [&](std::size_t offset) ZYL_AVX2 {
    __m256i sum = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (std::size_t s = 0; s < S; ++s) sum = _mm256_xor_si256(sum, product(load(sources[s] + offset), tables[s]));
    return sum;
  };
  std::size_t offset = 0;
  for (; offset + kWidth <= length; offset += kWidth) {
    const __m256i sum = sumAt(offset);
    store(output + offset, accumulate ? _mm256_xor_si256(load(output + offset), sum) : sum);
  }
  const std::size_t rest = length - offset;
  if (rest == 0) return;
  const std::size_t last = length - kWidth;
  const __m256i sum = sumAt(last);
  if (accumulate) {
    store(output + last, _mm256_xor_si256(load(output + last), _mm256_and_si256(sum, load(lastLanes(kWidth, rest)))));
  } else {
    store(output + last, sum);  // rewrites equal bytes
  }
}

using RowKernel = void (*)(const RowProducts&, std::size_t, const CoefficientForms&);
constexpr RowKernel kHeldRows[kMaxHeldSources] = {&heldRow<1>, &heldRow<2>, &heldRow<3>, &heldRow<4>, &heldRow<5>};

}  // namespace

ZYL_AVX2 void mulAddRowsAvx2(const RowProducts& job, const CoefficientForms& forms) {
  if (job.rowCount == 1 && job.sourceCount >= 1 && job.sourceCount <= kMaxHeldSources && job.length >= kWidth) {
    return kHeldRows[job.sourceCount - 1](job, 0, forms);
  }
  std::size_t row = 0;
  while (row < job.rowCount) {
    const std::size_t remaining = job.rowCount - row;
    switch (remaining < kMaxGroup ? remaining : kMaxGroup) {
      case 1: group<1>(job, row, forms); row += 1; break;
      case 2: group<2>(job, row, forms); row += 2; break;
      case 3: group<3>(job, row, forms); row += 3; break;
      case 4: group<4>(job, row, forms); row += 4; break;
      case 5: group<5>(job, row, forms); row += 5; break;
      default: group<6>(job, row, forms); row += 6; break;
    }
  }
}

}  // namespace zyl::fec::impl

namespace zyl::fec {

ZYL_AVX2 void mulXorAvx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, const NibbleTables& pair) {
  using namespace impl;
  if (length == 0) return;
  if (length < kWidth) return mulXorShort(dst, src, length, pair);
  const Tables tables = tablesOf(pair);
  // A partial last step overlaps the last full one. Both are loaded before
  // either is stored (the overlap gets equal bytes from each), so no load
  // waits on an overlapping store.
  const std::size_t rest = length % kWidth;
  const std::size_t plain = rest == 0 ? length : length - rest - kWidth;
  std::size_t i = 0;
  // Independent steps per turn keep both shuffle units busy.
  for (; i + 4 * kWidth <= plain; i += 4 * kWidth) {
    __m256i products[4];
#pragma GCC unroll 4
    for (std::size_t u = 0; u < 4; ++u) products[u] = product(load(src + i + u * kWidth), tables);
#pragma GCC unroll 4
    for (std::size_t u = 0; u < 4; ++u) {
      store(dst + i + u * kWidth, _mm256_xor_si256(load(dst + i + u * kWidth), products[u]));
    }
  }
  for (; i < plain; i += kWidth) {
    store(dst + i, _mm256_xor_si256(load(dst + i), product(load(src + i), tables)));
  }
  if (rest != 0) {
    const std::size_t at = length - kWidth;
    const __m256i full = _mm256_xor_si256(load(dst + i), product(load(src + i), tables));
    const __m256i last = _mm256_xor_si256(load(dst + at), product(load(src + at), tables));
    store(dst + i, full);
    store(dst + at, last);
  }
}

}  // namespace zyl::fec
#endif
