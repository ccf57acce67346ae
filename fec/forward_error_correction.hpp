#pragma once
// The host's parity encoder: Cauchy parity over GF(2^8) for one block of
// equally long data shards. Parity row j, data column i has the coefficient
// inv((parityCount + i) XOR j), which is exactly the matrix the player's
// recovery inverts. Stateless; may run on any thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zyl::fec {

using Shard = std::vector<std::uint8_t>;

inline constexpr std::size_t kMaxDataShards = 32;
inline constexpr int kMaxParityShards = 82;

struct ZYLForwardErrorCorrection {
  // The parity shards of one block, each as long as the data shards. Empty
  // when there are no shards, more than 32, a parity count outside 0..82 or
  // shards of unequal length (and, naturally, when parityCount is 0).
  static std::vector<Shard> encode(const std::vector<Shard>& shards, int parityCount);

  // The same without allocating: `data` holds the block's data shards,
  // `parity` one output of `length` bytes per parity shard (its size is the
  // parity count). Returns false, writing nothing, for the refusals above.
  static bool encodeInto(std::span<const std::uint8_t* const> data, std::span<std::uint8_t* const> parity,
                         std::size_t length);
};

}  // namespace zyl::fec
