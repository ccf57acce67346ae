/*
 * Computes parity shards by multiplying a block's data shards with a Cauchy matrix over GF(2^8).
 * The vector form checks its input, allocates the outputs and passes raw pointers to the span
 * form, which runs the kernel. Both draw on one process-wide cache of prepared matrices, guarded
 * by a mutex only while an entry is being made.
 */
#include "fec/forward_error_correction.hpp"

#include <array>
#include <atomic>
#include <mutex>

#include "fec/galois_field.hpp"
#include "fec/kernel.hpp"

namespace zyl::fec {
namespace {

constexpr std::size_t kShapes = (kMaxDataShards + 1) * (kMaxParityShards + 1);

// The Cauchy matrix of a shape, ready for the kernel: made on its first use
// and kept for the life of the process, so blocks pay nothing for it. A
// sender uses a handful of shapes; there are at most 33 x 83.
const PreparedRows& cauchyMatrix(std::size_t dataCount, std::size_t parityCount) {
  static std::array<std::atomic<const PreparedRows*>, kShapes> made{};
  static std::mutex making;
  static std::vector<std::shared_ptr<const PreparedRows>> kept;
  // Row-major index by data count: 10 data and 4 parity shards use slot 10 * 83 + 4 = 834.
  std::atomic<const PreparedRows*>& slot = made[dataCount * (kMaxParityShards + 1) + parityCount];
  if (const PreparedRows* prepared = slot.load(std::memory_order_acquire)) return *prepared;
  std::lock_guard guard(making);
  // Another thread may have filled the slot while this one waited for the lock.
  if (const PreparedRows* prepared = slot.load(std::memory_order_relaxed)) return *prepared;
  std::array<std::uint8_t, kMaxParityShards * kMaxDataShards> coefficients{};
  for (unsigned row = 0; row < parityCount; ++row) {
    for (unsigned column = 0; column < dataCount; ++column) {
      // Rows are packed dataCount apart. As row < parityCount, the XOR is never 0, so an inverse
      // exists: row 1, column 2 of 4 parity rows gives inv(6 XOR 1) = inv(7).
      coefficients[row * dataCount + column] = cauchyCoefficient(row, column, static_cast<unsigned>(parityCount));
    }
  }
  kept.push_back(prepareRows(coefficients.data(), parityCount, dataCount));
  // Published last, so a lock-free reader sees finished rows. Growth of `kept` moves only the
  // shared pointers, not the rows they own.
  slot.store(kept.back().get(), std::memory_order_release);
  return *kept.back();
}

}  // namespace

bool ZYLForwardErrorCorrection::encodeInto(std::span<const std::uint8_t* const> data,
                                           std::span<std::uint8_t* const> parity, std::size_t length) {
  if (data.empty() || data.size() > kMaxDataShards || parity.size() > static_cast<std::size_t>(kMaxParityShards)) {
    return false;
  }
  if (parity.empty()) return true;
  // Without accumulation the outputs are overwritten, so callers need not clear them.
  mulAddPreparedRows({.sources = data.data(),
                      .sourceCount = data.size(),
                      .outputs = parity.data(),
                      .rowCount = parity.size(),
                      .coefficients = nullptr,
                      .length = length,
                      .accumulate = false},
                     cauchyMatrix(data.size(), parity.size()));
  return true;
}

std::vector<Shard> ZYLForwardErrorCorrection::encode(const std::vector<Shard>& shards, int parityCount) {
  if (shards.empty() || shards.size() > kMaxDataShards || parityCount < 0 || parityCount > kMaxParityShards) {
    return {};
  }
  const std::size_t length = shards.front().size();
  std::array<const std::uint8_t*, kMaxDataShards> data;
  for (std::size_t i = 0; i < shards.size(); ++i) {
    if (shards[i].size() != length) return {};
    data[i] = shards[i].data();
  }
  if (parityCount == 0) return {};
  std::vector<Shard> parity(static_cast<std::size_t>(parityCount), Shard(length));
  std::array<std::uint8_t*, kMaxParityShards> outputs;
  for (std::size_t j = 0; j < parity.size(); ++j) outputs[j] = parity[j].data();
  // The result can be ignored because the same limits were checked above.
  encodeInto({data.data(), shards.size()}, {outputs.data(), parity.size()}, length);
  return parity;
}

}  // namespace zyl::fec
