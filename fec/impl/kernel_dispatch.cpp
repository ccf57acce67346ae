// Chooses the kernel path once per process, fills the per-coefficient tables
// under the same one-time guard, and turns coefficient bytes into the form
// the chosen path reads.
#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <stdexcept>

#include "fec/galois_field.hpp"
#include "fec/impl/kernel_paths.hpp"
#include "fec/zyl_fec.h"

namespace zyl::fec {

// Coefficient tables for one matrix, stored row by row: the entry for row r and source s is at r *
// sources + s. Only the vector that `path` reads is filled; the other stays empty, and
// mulAddPreparedRows passes it on as a null pointer.
struct PreparedRows {
  KernelPath path = KernelPath::scalar;
  std::size_t rows = 0;
  std::size_t sources = 0;
  std::vector<impl::NibblePair> nibbles;
  std::vector<std::uint64_t> affine;
};

namespace {

using impl::CoefficientForms;
using impl::KernelTables;
using impl::NibblePair;

// The order is a ranking: initializeOnce keeps the last path the CPU supports, so a preferred path
// must come after the ones it should beat.
constexpr std::array kAllPaths{KernelPath::scalar, KernelPath::ssse3, KernelPath::avx2, KernelPath::avx512bw,
                               KernelPath::gfni};

KernelTables kernel_tables;
std::once_flag tables_once;
// A plain variable, written once before ready_paths is published. Read it only after tables() has
// returned, or the read may race with the one-time setup.
KernelPath selected_path = KernelPath::scalar;
// Bit i set for each path this CPU can run, published once the tables are
// filled: zero means not ready yet (scalar is always there).
std::atomic<unsigned> ready_paths{0};

// The shift binds tighter than &, so this tests the single bit of `path`. While `paths` is still
// zero the answer is false for scalar too, which sends callers through the setup.
bool isReady(unsigned paths, KernelPath path) { return (paths >> static_cast<unsigned>(path) & 1u) != 0; }

bool cpuHas(KernelPath path) {
#if defined(__x86_64__)
  // Fills the CPU data that __builtin_cpu_supports reads; the explicit call matters when a static
  // constructor gets here first.
  __builtin_cpu_init();
  switch (path) {
    case KernelPath::scalar: return true;
    case KernelPath::ssse3: return __builtin_cpu_supports("ssse3");
    case KernelPath::avx2: return __builtin_cpu_supports("avx2");
    case KernelPath::avx512bw: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    case KernelPath::gfni:
      // The GFNI kernels work on 512-bit registers with byte masks, so a CPU with GFNI but without
      // AVX-512BW must not get this path.
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("gfni");
  }
  return false;
#else
  return path == KernelPath::scalar;
#endif
}

// Multiplying by a constant is linear over XOR, so the products of the eight single-bit bytes
// determine it. Bit j of the row for output bit `bit` says whether input bit j contributes to that
// output bit.
std::uint64_t affineMatrix(std::uint8_t coefficient) {
  std::uint64_t matrix = 0;
  for (int bit = 0; bit < 8; ++bit) {
    std::uint8_t row = 0;
    for (int j = 0; j < 8; ++j) {
      if (mulShiftAdd(coefficient, static_cast<std::uint8_t>(1u << j)) & (1u << bit)) row |= 1u << j;
    }
    // The affine instruction takes the row for output bit 0 from the highest byte, hence 7 - bit.
    // Coefficient 1 gives the rows 0x01, 0x02 up to 0x80 from the top byte down, so its matrix is
    // 0x0102040810204080.
    matrix |= static_cast<std::uint64_t>(row) << (8 * (7 - bit));
  }
  return matrix;
}

// Runs inside call_once while ready_paths is still zero, so nothing called from here may go
// through tables(): it would enter the same guard again and deadlock.
void initialize_tables() {
  // The counter is an int because a byte would wrap from 255 to 0 and never end the loop.
  for (int c = 0; c < 256; ++c) {
    const auto coefficient = static_cast<std::uint8_t>(c);
    for (int n = 0; n < 16; ++n) {
      kernel_tables.nibbles[c].bytes[n] = mulShiftAdd(coefficient, static_cast<std::uint8_t>(n));
      // The upper 16 entries hold products of the high nibble in place, so a full product is the
      // XOR of two lookups: for source byte 0xA7, bytes[7] ^ bytes[16 + 10].
      kernel_tables.nibbles[c].bytes[16 + n] = mulShiftAdd(coefficient, static_cast<std::uint8_t>(n << 4));
    }
    kernel_tables.affine[c] = affineMatrix(coefficient);
  }
}

[[gnu::noinline, gnu::cold]] void initializeOnce() {
  std::call_once(tables_once, [] {
    initialize_tables();
    unsigned paths = 0;
    for (const KernelPath path : kAllPaths) {
      if (!cpuHas(path)) continue;
      paths |= 1u << static_cast<unsigned>(path);
      selected_path = path;
    }
    // Must stay the last step: the release store pairs with the acquire loads, so a thread that
    // sees a nonzero value also sees the filled tables and selected_path.
    ready_paths.store(paths, std::memory_order_release);
  });
}

const KernelTables& tables() {
  // call_once always enters the C library; the flag keeps the hot path to one
  // load, and the guard apart keeps callers free of its stack frame.
  if (ready_paths.load(std::memory_order_acquire) == 0) [[unlikely]] initializeOnce();
  return kernel_tables;
}

[[gnu::noinline, gnu::cold]] void throwUnavailable() {
  throw std::invalid_argument("Kernel path not available on this CPU");
}

// One load on the hot path: the tables are ready and `path` is there.
void requireAvailable(KernelPath path) {
  if (isReady(ready_paths.load(std::memory_order_acquire), path)) [[likely]] return;
  // A clear bit can mean that setup has not run yet or that the CPU lacks the path. Running the
  // setup and testing again tells the two apart, so only the second case throws.
  tables();
  if (!isReady(ready_paths.load(std::memory_order_acquire), path)) throwUnavailable();
}

// The multiply-accumulate on `path` once the tables are ready.
inline void mulXorOn(KernelPath path, std::uint8_t* dst, const std::uint8_t* src, std::size_t length,
                     std::uint8_t coefficient) {
  // A zero coefficient gives a zero product, and XOR with zero leaves dst as it is.
  if (length == 0 || coefficient == 0) return;
  // Read directly without the guard, so each caller must have gone through tables() or a readiness
  // check first.
  const KernelTables& t = kernel_tables;
  switch (path) {
    case KernelPath::scalar: return impl::mulXorScalar(dst, src, length, t.nibbles[coefficient]);
#if defined(__x86_64__)
    case KernelPath::ssse3: return impl::mulXorSsse3(dst, src, length, t.nibbles[coefficient]);
    case KernelPath::avx2: return mulXorAvx2(dst, src, length, t.nibbles[coefficient]);
    case KernelPath::avx512bw: return impl::mulXorAvx512bw(dst, src, length, t.nibbles[coefficient]);
    case KernelPath::gfni: return impl::mulXorGfni(dst, src, length, t.affine[coefficient]);
#else
    default: break;
#endif
  }
}

[[gnu::noinline, gnu::cold]] void mulXorWhenAvailable(KernelPath path, std::uint8_t* dst, const std::uint8_t* src,
                                                      std::size_t length, std::uint8_t coefficient) {
  requireAvailable(path);
  mulXorOn(path, dst, src, length, coefficient);
}

bool usesAffine(KernelPath path) { return path == KernelPath::gfni; }

// Fills the form `path` reads for `count` coefficients.
void fillForms(KernelPath path, const std::uint8_t* coefficients, std::size_t count, NibblePair* nibbles,
               std::uint64_t* affine) {
  const KernelTables& t = tables();
  // Only the array for this path's form is written; the other pointer may be null.
  if (usesAffine(path)) {
    for (std::size_t i = 0; i < count; ++i) affine[i] = t.affine[coefficients[i]];
  } else {
    for (std::size_t i = 0; i < count; ++i) nibbles[i] = t.nibbles[coefficients[i]];
  }
}

void runMulAddRows(KernelPath path, const RowProducts& job, const CoefficientForms& forms) {
  switch (path) {
    case KernelPath::scalar: return impl::mulAddRowsScalar(job, forms);
#if defined(__x86_64__)
    case KernelPath::ssse3: return impl::mulAddRowsSsse3(job, forms);
    case KernelPath::avx2: return impl::mulAddRowsAvx2(job, forms);
    case KernelPath::avx512bw: return impl::mulAddRowsAvx512bw(job, forms);
    case KernelPath::gfni: return impl::mulAddRowsGfni(job, forms);
#else
    default: break;
#endif
  }
}

// Runs `job` in passes of at most kMaxSourcesPerPass sources; every pass
// after the first accumulates.
void runInPasses(KernelPath path, const RowProducts& job, CoefficientForms forms) {
  RowProducts pass = job;
  // The test on first == 0 makes one pass run even without sources, so that outputs which are not
  // accumulated still get cleared. With a limit of K, 2K + 1 sources run as passes of K, K and 1.
  for (std::size_t first = 0; first == 0 || first < job.sourceCount; first += impl::kMaxSourcesPerPass) {
    pass.sources = job.sources + first;
    pass.sourceCount = std::min(impl::kMaxSourcesPerPass, job.sourceCount - first);
    // A later pass that did not accumulate would overwrite the sums of the passes before it.
    pass.accumulate = job.accumulate || first > 0;
    CoefficientForms offset = forms;
    // The stride stays the full row length, so moving the start by `first` moves every row to the
    // same source column.
    if (offset.nibbles) offset.nibbles += first;
    if (offset.affine) offset.affine += first;
    runMulAddRows(path, pass, offset);
    if (job.sourceCount == 0) break;
  }
}

// Matrices beyond a recovery's fit on the stack or the heap; apart, so that
// small ones keep a small stack frame.
[[gnu::noinline]] void mulAddLargeRows(KernelPath path, const RowProducts& job) {
  const std::size_t count = job.rowCount * job.sourceCount;
  // 1024 entries of both forms take at least 40 KiB of stack, although one call fills only one of
  // the arrays.
  constexpr std::size_t kOnStack = 32 * 32;
  std::array<NibblePair, kOnStack> nibblesOnStack;
  std::array<std::uint64_t, kOnStack> affineOnStack;
  std::vector<NibblePair> nibblesOnHeap;
  std::vector<std::uint64_t> affineOnHeap;
  NibblePair* nibbles = nibblesOnStack.data();
  std::uint64_t* affine = affineOnStack.data();
  if (count > kOnStack) {
    nibblesOnHeap.resize(usesAffine(path) ? 0 : count);
    affineOnHeap.resize(usesAffine(path) ? count : 0);
    nibbles = nibblesOnHeap.data();
    affine = affineOnHeap.data();
  }
  fillForms(path, job.coefficients, count, nibbles, affine);
  runInPasses(path, job, {usesAffine(path) ? nullptr : nibbles, usesAffine(path) ? affine : nullptr, job.sourceCount});
}

void mulAddRowsOn(KernelPath path, const RowProducts& job) {
  // The small-matrix table of the AVX-512 path is indexed by rowCount - 1, so zero rows must not
  // reach it.
  if (job.rowCount == 0) return;
  const std::size_t count = job.rowCount * job.sourceCount;
  // Most recoveries lose a shard or two of a small block.
  constexpr std::size_t kSmall = 64;
  // 4 rows of 16 sources make 64 and stay here; 5 rows of 13 make 65 and go to the large version.
  // The source limit is tested separately because the code below runs a single pass.
  if (count > kSmall || job.sourceCount > impl::kMaxSourcesPerPass) return mulAddLargeRows(path, job);
  const KernelTables& t = kernel_tables;
  if (usesAffine(path)) {
    std::array<std::uint64_t, kSmall> affine;
    for (std::size_t i = 0; i < count; ++i) affine[i] = t.affine[job.coefficients[i]];
    return runMulAddRows(path, job, {nullptr, affine.data(), job.sourceCount});
  }
  std::array<NibblePair, kSmall> nibbles;
  for (std::size_t i = 0; i < count; ++i) nibbles[i] = t.nibbles[job.coefficients[i]];
  runMulAddRows(path, job, {nibbles.data(), nullptr, job.sourceCount});
}

}  // namespace

namespace impl {
const KernelTables& kernelTables() { return tables(); }
}  // namespace impl

std::string_view kernelPathName(KernelPath path) {
  switch (path) {
    case KernelPath::scalar: return "scalar";
    case KernelPath::ssse3: return "ssse3";
    case KernelPath::avx2: return "avx2";
    case KernelPath::avx512bw: return "avx512bw";
    case KernelPath::gfni: return "gfni";
  }
  return "unknown";
}

std::vector<KernelPath> availableKernelPaths() {
  tables();
  const unsigned ready = ready_paths.load(std::memory_order_acquire);
  std::vector<KernelPath> paths;
  for (const KernelPath path : kAllPaths) {
    if (isReady(ready, path)) paths.push_back(path);
  }
  return paths;
}

KernelPath selectedKernelPath() {
  // Needed before the read below, since selected_path holds only its scalar default until setup
  // has run.
  tables();
  return selected_path;
}

void mulXorWith(KernelPath path, std::uint8_t* dst, const std::uint8_t* src, std::size_t length,
                std::uint8_t coefficient) {
  // The first call, or a path this CPU lacks, goes apart: the common one
  // keeps no stack frame and jumps straight into the path.
  if (!isReady(ready_paths.load(std::memory_order_acquire), path)) [[unlikely]] {
    return mulXorWhenAvailable(path, dst, src, length, coefficient);
  }
  mulXorOn(path, dst, src, length, coefficient);
}

NibbleTables nibbleTables(std::uint8_t coefficient) { return tables().nibbles[coefficient]; }

void mulAddRowsWith(KernelPath path, const RowProducts& job) {
  // Throws before any output is touched.
  requireAvailable(path);
  mulAddRowsOn(path, job);
}

void mulAddRows(const RowProducts& job) {
  // No availability check is needed after this, because selected_path is picked from the paths the
  // CPU supports.
  tables();
  mulAddRowsOn(selected_path, job);
}

std::shared_ptr<const PreparedRows> prepareRows(const std::uint8_t* coefficients, std::size_t rows,
                                                std::size_t sources) {
  tables();
  return prepareRowsFor(selected_path, coefficients, rows, sources);
}

std::shared_ptr<const PreparedRows> prepareRowsFor(KernelPath path, const std::uint8_t* coefficients,
                                                   std::size_t rows, std::size_t sources) {
  requireAvailable(path);
  auto prepared = std::make_shared<PreparedRows>();
  prepared->path = path;
  prepared->rows = rows;
  prepared->sources = sources;
  const std::size_t count = rows * sources;
  if (usesAffine(path)) {
    prepared->affine.resize(count);
  } else {
    prepared->nibbles.resize(count);
  }
  // The table entries are copied, so the caller's coefficients need not outlive this call.
  fillForms(path, coefficients, count, prepared->nibbles.data(), prepared->affine.data());
  return prepared;
}

// Uses the path fixed at preparation, not the current selection, and does not read
// job.coefficients. The job's rows and sources must lie within the prepared ones; with fewer
// sources, the leading columns of each row are used, as the stride is prepared.sources.
void mulAddPreparedRows(const RowProducts& job, const PreparedRows& prepared) {
  if (job.rowCount == 0) return;
  const CoefficientForms forms{prepared.nibbles.empty() ? nullptr : prepared.nibbles.data(),
                               prepared.affine.empty() ? nullptr : prepared.affine.data(), prepared.sources};
  // The common case (one pass) goes straight to the chosen path.
  if (job.sourceCount != 0 && job.sourceCount <= impl::kMaxSourcesPerPass) {
    runMulAddRows(prepared.path, job, forms);
  } else {
    runInPasses(prepared.path, job, forms);
  }
}

}  // namespace zyl::fec

extern "C" void zyl_fec_mul_xor(uint8_t* dst, const uint8_t* src, size_t length, uint8_t coefficient) {
  // mulXorOn does not check for setup itself, so a C caller's first call has to fill the tables
  // here.
  zyl::fec::tables();
  zyl::fec::mulXorOn(zyl::fec::selected_path, dst, src, length, coefficient);
}
