#pragma once
// The byte kernels behind every parity computation. One path is chosen once
// per process from the CPU's features (the widest it has); every path gives
// exactly the bytes of the scalar path. All functions may run on any thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace zyl::fec {

enum class KernelPath {
  scalar,    // portable: nibble tables one byte at a time
  ssse3,     // 16 bytes per step, two 16-lane table lookups
  avx2,      // the same on 32 bytes
  avx512bw,  // the same on 64 bytes
  gfni,      // 64 bytes per step, one affine multiply by an 8x8 bit matrix
};

std::string_view kernelPathName(KernelPath path);
// The paths this CPU can run, scalar first, the chosen one last.
std::vector<KernelPath> availableKernelPaths();
KernelPath selectedKernelPath();

// dst[i] ^= coefficient * src[i] through one particular path (it must be
// available). zyl_fec_mul_xor is this on the selected path.
void mulXorWith(KernelPath path, std::uint8_t* dst, const std::uint8_t* src, std::size_t length,
                std::uint8_t coefficient);

// One coefficient's two nibble tables side by side, c * n in bytes 0-15 and
// c * (n << 4) in bytes 16-31: the form the SSSE3, AVX2 and AVX-512BW paths
// read.
struct alignas(32) NibbleTables {
  std::uint8_t bytes[32];
};
NibbleTables nibbleTables(std::uint8_t coefficient);

#if defined(__x86_64__)
// dst[i] ^= c * src[i] on the AVX2 path for a caller that made c's tables
// once and multiplies by c many times: one direct call into the path, with
// nothing chosen or looked up per call. The CPU must have AVX2.
void mulXorAvx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, const NibbleTables& tables);
#endif

// The products of a coefficient matrix with a set of equally long shards:
// outputs[r][x] = (accumulate ? outputs[r][x] : 0) XOR the sum over s of
// coefficients[r * sourceCount + s] * sources[s][x], for x below length.
// Each source is read once per group of rows, not once per row. Outputs may
// not overlap sources or each other.
struct RowProducts {
  const std::uint8_t* const* sources;
  std::size_t sourceCount;
  std::uint8_t* const* outputs;
  std::size_t rowCount;
  const std::uint8_t* coefficients;
  std::size_t length;
  bool accumulate;
};

void mulAddRows(const RowProducts& job);
void mulAddRowsWith(KernelPath path, const RowProducts& job);

// A coefficient matrix made ready for the kernel once, for a matrix that
// serves many blocks (an encoder's shape): mulAddPreparedRows then spends
// nothing on it per call. Immutable; may be shared by any threads.
struct PreparedRows;
std::shared_ptr<const PreparedRows> prepareRows(const std::uint8_t* coefficients, std::size_t rows,
                                                std::size_t sources);
// The same for one particular path (it must be available).
std::shared_ptr<const PreparedRows> prepareRowsFor(KernelPath path, const std::uint8_t* coefficients,
                                                   std::size_t rows, std::size_t sources);
// mulAddRows with `prepared` as the coefficients (job.coefficients is not
// read) on the path it was prepared for; job.rowCount and job.sourceCount
// must be the prepared matrix's.
void mulAddPreparedRows(const RowProducts& job, const PreparedRows& prepared);

}  // namespace zyl::fec
