#pragma once
// What the kernel paths share: the per-coefficient tables and one entry
// point pair per path. Only the kernel's own files include this.
#include <cstddef>
#include <cstdint>

#include "fec/kernel.hpp"

namespace zyl::fec::impl {

struct KernelTables {
  // Row c, column n: c * n and c * (n << 4).
  alignas(64) std::uint8_t low[256][16];
  alignas(64) std::uint8_t high[256][16];
  // Multiplication by c as the 8x8 bit matrix of the affine instruction:
  // byte 7 - i holds the bits j for which bit i of c * 2^j is set.
  alignas(64) std::uint64_t affine[256];
};

// Built on first use under a one-time guard, read-only afterwards.
const KernelTables& kernelTables();

// Sources handled in one pass of a row kernel; mulAddRows splits longer lists.
inline constexpr std::size_t kMaxSourcesPerPass = 32;

// Each path's entry points. The row kernels get at most kMaxSourcesPerPass
// sources and any number of rows.
void mulXorScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint8_t coefficient,
                  const KernelTables& tables);
void mulAddRowsScalar(const RowProducts& job, const KernelTables& tables);

#if defined(__x86_64__)
void mulXorSsse3(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint8_t coefficient,
                 const KernelTables& tables);
void mulAddRowsSsse3(const RowProducts& job, const KernelTables& tables);
void mulXorAvx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint8_t coefficient,
                const KernelTables& tables);
void mulAddRowsAvx2(const RowProducts& job, const KernelTables& tables);
void mulXorAvx512bw(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint8_t coefficient,
                    const KernelTables& tables);
void mulAddRowsAvx512bw(const RowProducts& job, const KernelTables& tables);
void mulXorGfni(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint8_t coefficient,
                const KernelTables& tables);
void mulAddRowsGfni(const RowProducts& job, const KernelTables& tables);
#endif

// The byte-wise tail every path shares: shift-and-add, reducing with 0x1D.
inline void mulXorBytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint8_t coefficient) {
  for (std::size_t i = 0; i < length; ++i) {
    std::uint8_t product = 0;
    std::uint8_t multiple = coefficient;
    for (std::uint8_t bits = src[i]; bits != 0; bits >>= 1) {
      if (bits & 1) product ^= multiple;
      multiple = static_cast<std::uint8_t>((multiple << 1) ^ ((multiple & 0x80) ? 0x1D : 0));
    }
    dst[i] ^= product;
  }
}

}  // namespace zyl::fec::impl
