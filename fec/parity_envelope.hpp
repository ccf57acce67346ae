#pragma once
// The 32-byte "ZFE3" parity envelope the sender writes around every shard of
// a block (big-endian), and the limits it enforces. Pure functions.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zyl::fec {

inline constexpr std::size_t kParityEnvelopeHeaderSize = 32;
inline constexpr std::uint8_t kParityEnvelopeVersion = 3;
inline constexpr std::size_t kMinShardSize = 40;
inline constexpr std::size_t kMaxShardSize = 1368;

// What the sender knows of one shard. Counts are plain integers so that an
// out-of-range value is refused instead of wrapping into the u16 fields.
struct ParityEnvelopeFields {
  int stream = 0;  // 1 video, 2 audio
  std::uint64_t sessionToken = 0;
  std::uint32_t block = 0;
  int dataCount = 0;
  int parityCount = 0;
  int index = 0;  // data shards first, then parity
  int shardSize = 0;
};

// Writes the envelope of `shard` into `out` and returns its length, or -1
// (nothing written) when the fields are out of range, the shard (a parity
// shard after trimming its trailing zeros, never below 40 bytes) is longer
// than shardSize, or `out` is too small.
std::ptrdiff_t wrapParityEnvelope(const ParityEnvelopeFields& fields, std::span<const std::uint8_t> shard,
                                  std::span<std::uint8_t> out);

}  // namespace zyl::fec
