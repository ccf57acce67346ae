#include "stream-host/probes/probe_memory.hpp"

#include <malloc.h>

namespace zyl::host::probe_memory {
namespace {

constexpr int kMappedBlockBytes = 128 * 1024;  // glibc's own starting value
constexpr int kKeptTopBytes = 1024 * 1024;

}  // namespace

void keepHeapReturnable() {
  // Setting either value also stops glibc from raising them later.
  mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
  mallopt(M_TRIM_THRESHOLD, kKeptTopBytes);
}

void returnFreedPages() { malloc_trim(0); }

}  // namespace zyl::host::probe_memory
