#pragma once
// The player's adapter from a block of optional shards to the parity
// kernel's zyl_fec_recover. A pure function callable from any thread.
#include <optional>
#include <vector>

#include "stream-core/protocol/byte_order.hpp"

namespace zyl::core {

struct ZYLForwardErrorCorrection {
  // `shards` holds dataCount + parityCount entries, data first; an empty
  // entry is a shard not received, every other is shardSize bytes. Returns
  // the same list with every data shard the kernel rebuilt filled in.
  // Throws ZYLProtocolError::invalidValue for counts, sizes or a list out of
  // range and ZYLProtocolError::invalidMediaDatagram when the kernel fails.
  static std::vector<std::optional<Bytes>> recover(const std::vector<std::optional<Bytes>>& shards, int dataCount,
                                                   int parityCount, int shardSize);
};

}  // namespace zyl::core
