/*
 * Recovers missing data shards by copying the block into one contiguous buffer for the C kernel
 * and copying rebuilt shards back out. The input list is left unchanged, and missing parity stays
 * empty in the result.
 */
#include "stream-core/receiver/fec_recovery.hpp"

#include <algorithm>

#include "fec/zyl_fec.h"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {

std::vector<std::optional<Bytes>> ZYLForwardErrorCorrection::recover(const std::vector<std::optional<Bytes>>& shards,
                                                                     int dataCount, int parityCount, int shardSize) {
  if (dataCount < 1 || dataCount > 32 || parityCount < 0 || parityCount > 82 || dataCount + parityCount > 255 ||
      shardSize < 1 || shardSize > 1368 || shards.size() != static_cast<std::size_t>(dataCount + parityCount)) {
    throw ZYLProtocolError::invalidValue();
  }
  const auto size = static_cast<std::size_t>(shardSize);
  for (const auto& shard : shards) {
    if (shard && shard->size() != size) throw ZYLProtocolError::invalidValue();
  }
  // Shard k starts at k * size; with size 1000, shard 3 begins at byte 3000. Missing shards are
  // left as zeros and marked 0 in present.
  Bytes buffer(shards.size() * size);
  Bytes present(shards.size(), 0);
  for (std::size_t k = 0; k < shards.size(); ++k) {
    if (!shards[k]) continue;
    std::copy(shards[k]->begin(), shards[k]->end(), buffer.begin() + static_cast<std::ptrdiff_t>(k * size));
    present[k] = 1;
  }
  if (zyl_fec_recover(buffer.data(), present.data(), static_cast<std::uint64_t>(dataCount),
                      static_cast<std::uint64_t>(parityCount), size) < 0) {
    throw ZYLProtocolError::invalidMediaDatagram();
  }
  std::vector<std::optional<Bytes>> result = shards;
  for (std::size_t i = 0; i < static_cast<std::size_t>(dataCount); ++i) {
    // An entry that came in empty but is now marked present was filled by the kernel. One still
    // marked 0 stays empty rather than being returned as zeros.
    if (!result[i] && present[i] != 0) {
      const auto first = buffer.begin() + static_cast<std::ptrdiff_t>(i * size);
      result[i] = Bytes(first, first + static_cast<std::ptrdiff_t>(size));
    }
  }
  return result;
}

}  // namespace zyl::core
