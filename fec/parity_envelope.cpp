/*
 * Checks one shard's fields against the limits, drops the trailing zeros of a parity shard, then
 * lays down the header and the bytes after it; each refusal comes before the first write, so `out`
 * stays untouched then.
 */
#include "fec/parity_envelope.hpp"

#include <cstring>

namespace zyl::fec {
namespace {

// Fills from the last byte backwards, taking the low eight bits each time, so 1368 in two bytes
// becomes 05 58; higher bits that do not fit are dropped.
void putBigEndian(std::uint8_t* out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out[i] = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
}

}  // namespace

std::ptrdiff_t wrapParityEnvelope(const ParityEnvelopeFields& fields, std::span<const std::uint8_t> shard,
                                  std::span<std::uint8_t> out) {
  if (fields.index >= fields.dataCount) {
    // Receivers pad parity back with zeros, so trailing zeros need not travel.
    while (shard.size() > kMinShardSize && shard.back() == 0) shard = shard.first(shard.size() - 1);
  }
  if (fields.stream != 1 && fields.stream != 2) return -1;
  if (fields.dataCount < 1 || fields.dataCount > 32) return -1;
  if (fields.parityCount < 0 || fields.parityCount > 82) return -1;
  // Both counts are in range by now, so their sum is at most 114 and cannot overflow.
  if (fields.index < 0 || fields.index >= fields.dataCount + fields.parityCount) return -1;
  if (fields.shardSize < static_cast<int>(kMinShardSize) || fields.shardSize > static_cast<int>(kMaxShardSize)) {
    return -1;
  }
  if (shard.size() > static_cast<std::size_t>(fields.shardSize)) return -1;
  const std::size_t total = kParityEnvelopeHeaderSize + shard.size();
  if (out.size() < total) return -1;

  std::uint8_t* header = out.data();
  std::memcpy(header, "ZFE3", 4);
  header[4] = kParityEnvelopeVersion;
  header[5] = static_cast<std::uint8_t>(fields.stream);
  putBigEndian(header + 6, 0, 2);
  putBigEndian(header + 8, fields.sessionToken, 8);
  putBigEndian(header + 16, fields.block, 4);
  putBigEndian(header + 20, static_cast<std::uint64_t>(fields.dataCount), 2);
  putBigEndian(header + 22, static_cast<std::uint64_t>(fields.parityCount), 2);
  putBigEndian(header + 24, static_cast<std::uint64_t>(fields.index), 2);
  putBigEndian(header + 26, static_cast<std::uint64_t>(fields.shardSize), 2);
  putBigEndian(header + 28, 0, 4);
  // memcpy may not be given a null pointer even for zero bytes, and an empty span can hold one.
  if (!shard.empty()) std::memcpy(header + kParityEnvelopeHeaderSize, shard.data(), shard.size());
  return static_cast<std::ptrdiff_t>(total);
}

}  // namespace zyl::fec
