// 16 bytes per step: each byte's low and high nibble looked up in the
// coefficient's two 16-byte product tables with one shuffle each. A partial
// last step reruns the last full step's place with the lanes already done
// masked off; only blocks shorter than one step go through a padded copy.
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

#include "fec/impl/kernel_paths.hpp"

#define ZYL_SSSE3 __attribute__((target("ssse3")))

namespace zyl::fec::impl {
namespace {

constexpr std::size_t kWidth = 16;
constexpr std::size_t kMaxGroup = 6;

ZYL_SSSE3 inline __m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
ZYL_SSSE3 inline void store(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

struct Tables {
  __m128i low;
  __m128i high;
};

ZYL_SSSE3 inline Tables tablesOf(const NibblePair& pair) { return {load(pair.bytes), load(pair.bytes + 16)}; }

ZYL_SSSE3 inline __m128i product(__m128i source, const Tables& tables) {
  const __m128i mask = _mm_set1_epi8(0x0F);
  const __m128i lo = _mm_and_si128(source, mask);
  const __m128i hi = _mm_and_si128(_mm_srli_epi64(source, 4), mask);
  return _mm_xor_si128(_mm_shuffle_epi8(tables.low, lo), _mm_shuffle_epi8(tables.high, hi));
}

// One step of G rows at `offset`; with Masked, only the lanes of `lanes` change.
template <std::size_t G, bool Masked>
ZYL_SSSE3 inline void step(const std::uint8_t* const* sources, std::size_t sourceCount, std::uint8_t* const* outputs,
                           const NibblePair* const* rows, std::size_t offset, bool accumulate, __m128i lanes) {
  __m128i sum[G];
#pragma GCC unroll 8
  for (std::size_t g = 0; g < G; ++g) sum[g] = _mm_setzero_si128();
  const __m128i mask = _mm_set1_epi8(0x0F);
  for (std::size_t s = 0; s < sourceCount; ++s) {
    const __m128i source = load(sources[s] + offset);
    const __m128i lo = _mm_and_si128(source, mask);
    const __m128i hi = _mm_and_si128(_mm_srli_epi64(source, 4), mask);
#pragma GCC unroll 8
    for (std::size_t g = 0; g < G; ++g) {
      sum[g] = _mm_xor_si128(sum[g], _mm_xor_si128(_mm_shuffle_epi8(load(rows[g][s].bytes), lo),
                                                   _mm_shuffle_epi8(load(rows[g][s].bytes + 16), hi)));
    }
  }
#pragma GCC unroll 8
  for (std::size_t g = 0; g < G; ++g) {
    if constexpr (Masked) sum[g] = _mm_and_si128(sum[g], lanes);
    store(outputs[g] + offset, accumulate || Masked ? _mm_xor_si128(load(outputs[g] + offset), sum[g]) : sum[g]);
  }
}

template <std::size_t G>
ZYL_SSSE3 void group(const RowProducts& job, std::size_t firstRow, const CoefficientForms& forms) {
  const NibblePair* rows[G];
  for (std::size_t g = 0; g < G; ++g) rows[g] = forms.nibbles + (firstRow + g) * forms.stride;
  std::uint8_t* const* outputs = job.outputs + firstRow;
  const __m128i all = _mm_set1_epi8(-1);
  if (job.length < kWidth) {
    // Shorter than one step: padded copies.
    alignas(16) std::uint8_t sourceCopies[kMaxSourcesPerPass][kWidth] = {};
    alignas(16) std::uint8_t outputCopies[G][kWidth] = {};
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
  std::size_t offset = 0;
  for (; offset + kWidth <= job.length; offset += kWidth) {
    step<G, false>(job.sources, job.sourceCount, outputs, rows, offset, job.accumulate, all);
  }
  const std::size_t rest = job.length - offset;
  if (rest == 0) return;
  const std::size_t last = job.length - kWidth;
  if (job.accumulate) {
    step<G, true>(job.sources, job.sourceCount, outputs, rows, last, true, load(lastLanes(kWidth, rest)));
  } else {
    step<G, false>(job.sources, job.sourceCount, outputs, rows, last, false, all);  // rewrites equal bytes
  }
}

// Shorter than one step: on padded copies. Apart, so that the long path
// keeps a plain stack frame.
ZYL_SSSE3 __attribute__((noinline)) void mulXorShort(std::uint8_t* dst, const std::uint8_t* src,
                                                         std::size_t length, const Tables& tables) {
  alignas(16) std::uint8_t source[kWidth] = {};
  alignas(16) std::uint8_t target[kWidth] = {};
  std::memcpy(source, src, length);
  std::memcpy(target, dst, length);
  store(target, _mm_xor_si128(load(target), product(load(source), tables)));
  std::memcpy(dst, target, length);
}

}  // namespace

ZYL_SSSE3 void mulXorSsse3(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, const NibblePair& pair) {
  const Tables tables = tablesOf(pair);
  if (length < kWidth) return mulXorShort(dst, src, length, tables);
  // The bytes past the last full step go first, at the last step's place
  // with the lanes before them masked off: done last, its load of dst would
  // wait for the overlapping store just before it.
  if (const std::size_t rest = length % kWidth; rest != 0) {
    const std::size_t at = length - kWidth;
    const __m128i added = _mm_and_si128(product(load(src + at), tables), load(lastLanes(kWidth, rest)));
    store(dst + at, _mm_xor_si128(load(dst + at), added));
  }
  std::size_t i = 0;
  // Independent steps per turn keep both shuffle units busy.
  for (; i + 4 * kWidth <= length; i += 4 * kWidth) {
    __m128i products[4];
#pragma GCC unroll 4
    for (std::size_t u = 0; u < 4; ++u) products[u] = product(load(src + i + u * kWidth), tables);
#pragma GCC unroll 4
    for (std::size_t u = 0; u < 4; ++u) {
      store(dst + i + u * kWidth, _mm_xor_si128(load(dst + i + u * kWidth), products[u]));
    }
  }
  for (; i + kWidth <= length; i += kWidth) store(dst + i, _mm_xor_si128(load(dst + i), product(load(src + i), tables)));
}

ZYL_SSSE3 void mulAddRowsSsse3(const RowProducts& job, const CoefficientForms& forms) {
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
#endif
