#pragma once
// What the kernel paths share: the per-coefficient tables, the forms a
// coefficient matrix takes for them, and one entry point pair per path.
// Only the kernel's own files include this.
#include <cstddef>
#include <cstdint>

#include "fec/kernel.hpp"

namespace zyl::fec::impl {

using NibblePair = NibbleTables;

struct KernelTables {
  NibblePair nibbles[256];
  // Multiplication by c as the 8x8 bit matrix of the affine instruction:
  // byte 7 - i holds the bits j for which bit i of c * 2^j is set.
  alignas(64) std::uint64_t affine[256];
};

// Built on first use under a one-time guard, read-only afterwards.
const KernelTables& kernelTables();

// A coefficient matrix in the form each path reads: row r, source s at
// r * stride + s. Only the form of the path that runs need be filled.
struct CoefficientForms {
  const NibblePair* nibbles = nullptr;
  const std::uint64_t* affine = nullptr;
  std::size_t stride = 0;
};

// Sources handled in one pass of a row kernel; longer lists go in passes.
inline constexpr std::size_t kMaxSourcesPerPass = 32;

// Each path's entry points (AVX2's multiply-accumulate is fec::mulXorAvx2). The row kernels take at most kMaxSourcesPerPass
// sources and any number of rows; job.coefficients is not read, `forms` is
// (already offset to the pass's first source).
void mulXorScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, const NibblePair& tables);
void mulAddRowsScalar(const RowProducts& job, const CoefficientForms& forms);

#if defined(__x86_64__)
void mulXorSsse3(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, const NibblePair& tables);
void mulAddRowsSsse3(const RowProducts& job, const CoefficientForms& forms);
void mulAddRowsAvx2(const RowProducts& job, const CoefficientForms& forms);
void mulXorAvx512bw(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, const NibblePair& tables);
void mulAddRowsAvx512bw(const RowProducts& job, const CoefficientForms& forms);
void mulXorGfni(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint64_t matrix);
void mulAddRowsGfni(const RowProducts& job, const CoefficientForms& forms);
#endif

// Lane masks for partial vector steps (see lastLanes).
alignas(64) inline constexpr std::uint8_t kTailMask[128] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

// `width` bytes of which the last `n` are 0xFF and the others 0 (n <= width <= 64).
inline const std::uint8_t* lastLanes(std::size_t width, std::size_t n) { return kTailMask + 64 - width + n; }

}  // namespace zyl::fec::impl
