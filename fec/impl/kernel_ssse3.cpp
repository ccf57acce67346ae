// 16 bytes per step: each byte's low and high nibble looked up in the
// coefficient's two 16-byte product tables with one shuffle each.
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

#include "fec/impl/kernel_paths.hpp"

#define ZYL_SSSE3 __attribute__((target("ssse3")))

namespace zyl::fec::impl {
namespace {

constexpr std::size_t kWidth = 16;
constexpr std::size_t kMaxGroup = 6;

struct NibbleTables {
  __m128i low;
  __m128i high;
};

ZYL_SSSE3 inline __m128i product(__m128i source, __m128i low, __m128i high) {
  const __m128i mask = _mm_set1_epi8(0x0F);
  const __m128i lo = _mm_and_si128(source, mask);
  const __m128i hi = _mm_and_si128(_mm_srli_epi64(source, 4), mask);
  return _mm_xor_si128(_mm_shuffle_epi8(low, lo), _mm_shuffle_epi8(high, hi));
}

// One column step of up to kMaxGroup rows at `offset`.
template <std::size_t G>
ZYL_SSSE3 inline void step(const std::uint8_t* const* sources, std::size_t sourceCount, std::uint8_t* const* outputs,
                           const NibbleTables (*tables)[kMaxSourcesPerPass], std::size_t offset, bool accumulate) {
  __m128i acc[G];
#pragma GCC unroll 8
  for (std::size_t g = 0; g < G; ++g) {
    acc[g] = accumulate ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(outputs[g] + offset)) : _mm_setzero_si128();
  }
  const __m128i mask = _mm_set1_epi8(0x0F);
  for (std::size_t s = 0; s < sourceCount; ++s) {
    const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sources[s] + offset));
    const __m128i lo = _mm_and_si128(source, mask);
    const __m128i hi = _mm_and_si128(_mm_srli_epi64(source, 4), mask);
#pragma GCC unroll 8
    for (std::size_t g = 0; g < G; ++g) {
      acc[g] = _mm_xor_si128(acc[g], _mm_xor_si128(_mm_shuffle_epi8(tables[g][s].low, lo),
                                                   _mm_shuffle_epi8(tables[g][s].high, hi)));
    }
  }
#pragma GCC unroll 8
  for (std::size_t g = 0; g < G; ++g) _mm_storeu_si128(reinterpret_cast<__m128i*>(outputs[g] + offset), acc[g]);
}

template <std::size_t G>
ZYL_SSSE3 void group(const RowProducts& job, std::size_t firstRow, const KernelTables& kernel) {
  NibbleTables tables[G][kMaxSourcesPerPass];
  for (std::size_t g = 0; g < G; ++g) {
    for (std::size_t s = 0; s < job.sourceCount; ++s) {
      const std::uint8_t c = job.coefficients[(firstRow + g) * job.sourceCount + s];
      tables[g][s] = {_mm_load_si128(reinterpret_cast<const __m128i*>(kernel.low[c])),
                      _mm_load_si128(reinterpret_cast<const __m128i*>(kernel.high[c]))};
    }
  }
  std::uint8_t* const* outputs = job.outputs + firstRow;
  std::size_t offset = 0;
  for (; offset + kWidth <= job.length; offset += kWidth) {
    step<G>(job.sources, job.sourceCount, outputs, tables, offset, job.accumulate);
  }
  const std::size_t rest = job.length - offset;
  if (rest == 0) return;
  // The last partial step runs on zero-padded copies.
  alignas(16) std::uint8_t sourceTail[kMaxSourcesPerPass][kWidth] = {};
  alignas(16) std::uint8_t outputTail[G][kWidth] = {};
  const std::uint8_t* tailSources[kMaxSourcesPerPass];
  std::uint8_t* tailOutputs[G];
  for (std::size_t s = 0; s < job.sourceCount; ++s) {
    std::memcpy(sourceTail[s], job.sources[s] + offset, rest);
    tailSources[s] = sourceTail[s];
  }
  for (std::size_t g = 0; g < G; ++g) {
    if (job.accumulate) std::memcpy(outputTail[g], outputs[g] + offset, rest);
    tailOutputs[g] = outputTail[g];
  }
  step<G>(tailSources, job.sourceCount, tailOutputs, tables, 0, job.accumulate);
  for (std::size_t g = 0; g < G; ++g) std::memcpy(outputs[g] + offset, outputTail[g], rest);
}

}  // namespace

ZYL_SSSE3 void mulXorSsse3(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint8_t coefficient,
                           const KernelTables& tables) {
  const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.low[coefficient]));
  const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.high[coefficient]));
  std::size_t i = 0;
  for (; i + kWidth <= length; i += kWidth) {
    const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i target = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_xor_si128(target, product(source, low, high)));
  }
  mulXorBytes(dst + i, src + i, length - i, coefficient);
}

ZYL_SSSE3 void mulAddRowsSsse3(const RowProducts& job, const KernelTables& tables) {
  std::size_t row = 0;
  while (row < job.rowCount) {
    const std::size_t remaining = job.rowCount - row;
    switch (remaining < kMaxGroup ? remaining : kMaxGroup) {
      case 1: group<1>(job, row, tables); row += 1; break;
      case 2: group<2>(job, row, tables); row += 2; break;
      case 3: group<3>(job, row, tables); row += 3; break;
      case 4: group<4>(job, row, tables); row += 4; break;
      case 5: group<5>(job, row, tables); row += 5; break;
      default: group<6>(job, row, tables); row += 6; break;
    }
  }
}

}  // namespace zyl::fec::impl
#endif
