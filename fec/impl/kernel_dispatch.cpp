// Chooses the kernel path once per process and fills the per-coefficient
// tables under the same one-time guard.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

#include "fec/galois_field.hpp"
#include "fec/impl/kernel_paths.hpp"
#include "fec/zyl_fec.h"

namespace zyl::fec {
namespace {

using impl::KernelTables;

KernelTables kernel_tables;
std::once_flag tables_once;
KernelPath selected_path = KernelPath::scalar;

bool cpuHas(KernelPath path) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  switch (path) {
    case KernelPath::scalar: return true;
    case KernelPath::ssse3: return __builtin_cpu_supports("ssse3");
    case KernelPath::avx2: return __builtin_cpu_supports("avx2");
    case KernelPath::avx512bw: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    case KernelPath::gfni:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("gfni");
  }
  return false;
#else
  return path == KernelPath::scalar;
#endif
}

std::uint64_t affineMatrix(std::uint8_t coefficient) {
  std::uint64_t matrix = 0;
  for (int bit = 0; bit < 8; ++bit) {
    std::uint8_t row = 0;
    for (int j = 0; j < 8; ++j) {
      if (mulShiftAdd(coefficient, static_cast<std::uint8_t>(1u << j)) & (1u << bit)) row |= 1u << j;
    }
    matrix |= static_cast<std::uint64_t>(row) << (8 * (7 - bit));
  }
  return matrix;
}

void initialize_tables() {
  for (int c = 0; c < 256; ++c) {
    const auto coefficient = static_cast<std::uint8_t>(c);
    for (int n = 0; n < 16; ++n) {
      kernel_tables.low[c][n] = mulShiftAdd(coefficient, static_cast<std::uint8_t>(n));
      kernel_tables.high[c][n] = mulShiftAdd(coefficient, static_cast<std::uint8_t>(n << 4));
    }
    kernel_tables.affine[c] = affineMatrix(coefficient);
  }
  for (KernelPath path : {KernelPath::ssse3, KernelPath::avx2, KernelPath::avx512bw, KernelPath::gfni}) {
    if (cpuHas(path)) selected_path = path;
  }
}

std::atomic<bool> tables_ready{false};

const KernelTables& tables() {
  // call_once always enters the C library; the flag keeps the hot path to one load.
  if (!tables_ready.load(std::memory_order_acquire)) {
    std::call_once(tables_once, [] {
      initialize_tables();
      tables_ready.store(true, std::memory_order_release);
    });
  }
  return kernel_tables;
}

void requireAvailable(KernelPath path) {
  if (!cpuHas(path)) throw std::invalid_argument("Kernel path not available on this CPU");
}

void runMulAddRows(KernelPath path, const RowProducts& job, const KernelTables& tables) {
  switch (path) {
    case KernelPath::scalar: return impl::mulAddRowsScalar(job, tables);
#if defined(__x86_64__)
    case KernelPath::ssse3: return impl::mulAddRowsSsse3(job, tables);
    case KernelPath::avx2: return impl::mulAddRowsAvx2(job, tables);
    case KernelPath::avx512bw: return impl::mulAddRowsAvx512bw(job, tables);
    case KernelPath::gfni: return impl::mulAddRowsGfni(job, tables);
#else
    default: break;
#endif
  }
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
  std::vector<KernelPath> paths;
  for (KernelPath path :
       {KernelPath::scalar, KernelPath::ssse3, KernelPath::avx2, KernelPath::avx512bw, KernelPath::gfni}) {
    if (cpuHas(path)) paths.push_back(path);
  }
  return paths;
}

KernelPath selectedKernelPath() {
  tables();
  return selected_path;
}

void mulXorWith(KernelPath path, std::uint8_t* dst, const std::uint8_t* src, std::size_t length,
                std::uint8_t coefficient) {
  requireAvailable(path);
  if (length == 0 || coefficient == 0) return;
  const KernelTables& t = tables();
  switch (path) {
    case KernelPath::scalar: return impl::mulXorScalar(dst, src, length, coefficient, t);
#if defined(__x86_64__)
    case KernelPath::ssse3: return impl::mulXorSsse3(dst, src, length, coefficient, t);
    case KernelPath::avx2: return impl::mulXorAvx2(dst, src, length, coefficient, t);
    case KernelPath::avx512bw: return impl::mulXorAvx512bw(dst, src, length, coefficient, t);
    case KernelPath::gfni: return impl::mulXorGfni(dst, src, length, coefficient, t);
#else
    default: break;
#endif
  }
}

void mulAddRowsWith(KernelPath path, const RowProducts& job) {
  requireAvailable(path);
  if (job.rowCount == 0) return;
  const KernelTables& t = tables();
  // Long source lists go in passes; every pass after the first accumulates.
  RowProducts pass = job;
  std::vector<std::uint8_t> coefficients;
  for (std::size_t first = 0; first == 0 || first < job.sourceCount; first += impl::kMaxSourcesPerPass) {
    pass.sources = job.sources + first;
    pass.sourceCount = std::min(impl::kMaxSourcesPerPass, job.sourceCount - first);
    pass.accumulate = job.accumulate || first > 0;
    if (job.sourceCount > impl::kMaxSourcesPerPass) {
      coefficients.resize(job.rowCount * pass.sourceCount);
      for (std::size_t row = 0; row < job.rowCount; ++row) {
        std::copy_n(job.coefficients + row * job.sourceCount + first, pass.sourceCount,
                    coefficients.begin() + static_cast<std::ptrdiff_t>(row * pass.sourceCount));
      }
      pass.coefficients = coefficients.data();
    }
    runMulAddRows(path, pass, t);
    if (job.sourceCount == 0) break;
  }
}

void mulAddRows(const RowProducts& job) {
  const KernelTables& t = tables();
  // The common case (one pass) goes straight to the chosen path.
  if (job.sourceCount != 0 && job.sourceCount <= impl::kMaxSourcesPerPass) {
    if (job.rowCount != 0) runMulAddRows(selected_path, job, t);
    return;
  }
  mulAddRowsWith(selected_path, job);
}

}  // namespace zyl::fec

extern "C" void zyl_fec_mul_xor(uint8_t* dst, const uint8_t* src, size_t length, uint8_t coefficient) {
  if (length == 0 || coefficient == 0) return;
  const auto& t = zyl::fec::tables();
  switch (zyl::fec::selected_path) {
    case zyl::fec::KernelPath::scalar: return zyl::fec::impl::mulXorScalar(dst, src, length, coefficient, t);
#if defined(__x86_64__)
    case zyl::fec::KernelPath::ssse3: return zyl::fec::impl::mulXorSsse3(dst, src, length, coefficient, t);
    case zyl::fec::KernelPath::avx2: return zyl::fec::impl::mulXorAvx2(dst, src, length, coefficient, t);
    case zyl::fec::KernelPath::avx512bw: return zyl::fec::impl::mulXorAvx512bw(dst, src, length, coefficient, t);
    case zyl::fec::KernelPath::gfni: return zyl::fec::impl::mulXorGfni(dst, src, length, coefficient, t);
#else
    default: break;
#endif
  }
}
