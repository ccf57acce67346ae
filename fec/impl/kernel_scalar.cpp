// The portable path: nibble tables looked up one byte at a time.
#include <cstring>

#include "fec/impl/kernel_paths.hpp"

namespace zyl::fec::impl {

void mulXorScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, std::uint8_t coefficient,
                  const KernelTables& tables) {
  const std::uint8_t* low = tables.low[coefficient];
  const std::uint8_t* high = tables.high[coefficient];
  for (std::size_t i = 0; i < length; ++i) dst[i] ^= low[src[i] & 0x0F] ^ high[src[i] >> 4];
}

void mulAddRowsScalar(const RowProducts& job, const KernelTables& tables) {
  for (std::size_t row = 0; row < job.rowCount; ++row) {
    std::uint8_t* output = job.outputs[row];
    if (!job.accumulate) std::memset(output, 0, job.length);
    for (std::size_t source = 0; source < job.sourceCount; ++source) {
      const std::uint8_t coefficient = job.coefficients[row * job.sourceCount + source];
      if (coefficient != 0) mulXorScalar(output, job.sources[source], job.length, coefficient, tables);
    }
  }
}

}  // namespace zyl::fec::impl
