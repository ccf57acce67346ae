// The portable path: nibble tables looked up one byte at a time.
#include <cstring>

#include "fec/impl/kernel_paths.hpp"

namespace zyl::fec::impl {

void mulXorScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, const NibblePair& tables) {
  const std::uint8_t* low = tables.bytes;
  const std::uint8_t* high = tables.bytes + 16;
  // A product splits over XOR, so a source byte of 0xA7 adds low[7] ^ high[10], the products of
  // 0x07 and 0xA0.
  for (std::size_t i = 0; i < length; ++i) dst[i] ^= low[src[i] & 0x0F] ^ high[src[i] >> 4];
}

void mulAddRowsScalar(const RowProducts& job, const CoefficientForms& forms) {
  for (std::size_t row = 0; row < job.rowCount; ++row) {
    std::uint8_t* output = job.outputs[row];
    // mulXorScalar only adds into its target, so a fresh output must start at zero; with no
    // sources it stays all zero.
    if (!job.accumulate) std::memset(output, 0, job.length);
    for (std::size_t source = 0; source < job.sourceCount; ++source) {
      const NibblePair& tables = forms.nibbles[row * forms.stride + source];
      mulXorScalar(output, job.sources[source], job.length, tables);
    }
  }
}

}  // namespace zyl::fec::impl
