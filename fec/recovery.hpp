#pragma once
// Rebuilds lost data shards of one parity block from its surviving shards:
// the inverse of the Cauchy encoder, solved by Gauss-Jordan over GF(2^8) on
// only as many parity rows as data shards are missing. Re-entrant; keeps no
// state. The C form is zyl_fec_recover in fec/zyl_fec.h.
#include <cstdint>
#include <vector>

namespace zyl::fec {

// `shards` holds dataCount + parityCount entries, data first; an empty entry
// is a missing shard, every other one is shardLength bytes. Missing data
// shards are filled in when enough parity is present. Returns how many were
// rebuilt: 0 when none was missing, fewer parity shards than missing data
// shards are present, or the system is singular (shards unchanged then).
// Throws std::invalid_argument "Invalid recovery block" (counts or length out
// of range, wrong number of entries), "Unequal recovery shards" or
// "Singular FEC matrix".
std::uint32_t recover(std::vector<std::vector<std::uint8_t>>& shards, std::uint32_t dataCount,
                      std::uint32_t parityCount, std::uint32_t shardLength);

// The same straight from and into the caller's memory: `shards` holds
// dataCount + parityCount pointers to shardLength bytes each, null for a
// missing shard, and `outputs` one pointer per missing data shard
// (ascending), where those are written. Returns how many were rebuilt; 0,
// with nothing written, when none is missing, parity is short or the system
// is singular. Throws "Invalid recovery block" or "Singular FEC matrix".
std::uint32_t recoverInto(const std::uint8_t* const* shards, std::uint32_t dataCount, std::uint32_t parityCount,
                          std::uint32_t shardLength, std::uint8_t* const* outputs);

}  // namespace zyl::fec
