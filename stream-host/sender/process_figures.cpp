/*
 * Reads the process's CPU time and memory from the kernel and converts them to seconds and MiB.
 */
#include "stream-host/sender/process_figures.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace zyl::host {
namespace {

constexpr double kBytesPerMB = 1'048'576;

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

}  // namespace

// A failed read gives 0, so the difference from an earlier reading can be negative; refreshCPU
// clamps it.
double processCPUSeconds() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::optional<double> residentMemoryMB() {
  std::ifstream statm("/proc/self/statm");
  long totalPages = 0, residentPages = 0;
  // The first two fields are total and resident pages; 25,600 resident pages of 4,096 bytes make
  // 100 MiB.
  if (!(statm >> totalPages >> residentPages)) return std::nullopt;
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return std::nullopt;
  return static_cast<double>(residentPages) * static_cast<double>(pageSize) / kBytesPerMB;
}

std::optional<double> peakResidentMemoryMB() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
  return static_cast<double>(usage.ru_maxrss) * 1024 / kBytesPerMB;
}

// sysconf returns -1 on failure; the floor of 1 lets callers divide by the result.
int activeProcessorCount() { return static_cast<int>(std::max(::sysconf(_SC_NPROCESSORS_ONLN), 1L)); }

}  // namespace zyl::host
