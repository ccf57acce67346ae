// 32 bytes per step: the nibble lookups of the 16-byte path on both halves of
// a 256-bit register, the coefficient's tables broadcast to each half.
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

#include "fec/impl/kernel_paths.hpp"

#define ZYL_AVX2 __attribute__((target("avx2")))

namespace zyl::fec::impl {
namespace {

constexpr std::size_t kWidth = 32;
constexpr std::size_t kMaxGroup = 6;

// Low table in bytes 0-15, high table in bytes 16-31.
struct alignas(32) NibbleTables {
  std::uint8_t bytes[32];
};

ZYL_AVX2 inline __m256i broadcast(const std::uint8_t* table) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

template <std::size_t G>
ZYL_AVX2 inline void step(const std::uint8_t* const* sources, std::size_t sourceCount, std::uint8_t* const* outputs,
                          const NibbleTables (*tables)[kMaxSourcesPerPass], std::size_t offset, bool accumulate) {
  __m256i acc[G];
#pragma GCC unroll 8
  for (std::size_t g = 0; g < G; ++g) {
    acc[g] = accumulate ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(outputs[g] + offset))
                        : _mm256_setzero_si256();
  }
  const __m256i mask = _mm256_set1_epi8(0x0F);
  for (std::size_t s = 0; s < sourceCount; ++s) {
    const __m256i source = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sources[s] + offset));
    const __m256i lo = _mm256_and_si256(source, mask);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi64(source, 4), mask);
#pragma GCC unroll 8
    for (std::size_t g = 0; g < G; ++g) {
      const __m256i productLow = _mm256_shuffle_epi8(broadcast(tables[g][s].bytes), lo);
      const __m256i productHigh = _mm256_shuffle_epi8(broadcast(tables[g][s].bytes + 16), hi);
      acc[g] = _mm256_xor_si256(acc[g], _mm256_xor_si256(productLow, productHigh));
    }
  }
#pragma GCC unroll 8
  for (std::size_t g = 0; g < G; ++g) _mm256_storeu_si256(reinterpret_cast<__m256i*>(outputs[g] + offset), acc[g]);
}

template <std::size_t G>
ZYL_AVX2 void group(const RowProducts& job, std::size_t firstRow, const KernelTables& kernel) {
  NibbleTables tables[G][kMaxSourcesPerPass];
  for (std::size_t g = 0; g < G; ++g) {
    for (std::size_t s = 0; s < job.sourceCount; ++s) {
      const std::uint8_t c = job.coefficients[(firstRow + g) * job.sourceCount + s];
      std::memcpy(tables[g][s].bytes, kernel.low[c], 16);
      std::memcpy(tables[g][s].bytes + 16, kernel.high[c], 16);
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
  alignas(32) std::uint8_t sourceTail[kMaxSourcesPerPass][kWidth] = {};
  alignas(32) std::uint8_t outputTail[G][kWidth] = {};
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

ZYL_AVX2 void mulXorAvx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint8_t coefficient,
                         const KernelTables& tables) {
  const __m256i low = broadcast(tables.low[coefficient]);
  const __m256i high = broadcast(tables.high[coefficient]);
  const __m256i mask = _mm256_set1_epi8(0x0F);
  std::size_t i = 0;
  for (; i + kWidth <= length; i += kWidth) {
    const __m256i source = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i target = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const __m256i product =
        _mm256_xor_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(source, mask)),
                         _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi64(source, 4), mask)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_xor_si256(target, product));
  }
  if (i + 16 <= length) {
    const __m128i mask128 = _mm_set1_epi8(0x0F);
    const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i target = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i low128 = _mm256_castsi256_si128(low);
    const __m128i high128 = _mm256_castsi256_si128(high);
    const __m128i product =
        _mm_xor_si128(_mm_shuffle_epi8(low128, _mm_and_si128(source, mask128)),
                      _mm_shuffle_epi8(high128, _mm_and_si128(_mm_srli_epi64(source, 4), mask128)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_xor_si128(target, product));
    i += 16;
  }
  mulXorBytes(dst + i, src + i, length - i, coefficient);
}

ZYL_AVX2 void mulAddRowsAvx2(const RowProducts& job, const KernelTables& tables) {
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
